// The Mods view: the Features page (grouped list, bulk enable, detail pane
// with options) and the Installed packages page. Everything goes through the
// host's mods table; links open only web URLs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/mods/mods_module.h"
#include "launcher/mods/mods_ops.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/plain_text.h"

namespace {

using namespace plain_text;
void status(LauncherModel* m, const char* s) {
  // The message goes through "%s", so a percent sign in a label or translated text is not taken as
  // a format.
  std::snprintf(mods_status(m), sizeof mods_status(m), "%s", s);
}
const LauncherRgba& badge_colour(const LauncherTheme* th, int badge) { return badge == 1 ? th->warn : th->link; }

// A link that opens only web URLs; the address is shown as its tooltip.
void web_link(const LauncherTheme* th, const char* caption, const char* url) {
  bool clicked = imgui_compat::TextLink(caption, col(th->link));
  // IsItemHovered refers to the item drawn last, so this has to stay directly after the link.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", url);
  if (clicked) launcher_open_url(url);
}

void draw_author(const LauncherTheme* th, const char* authors, const RecompLauncherCModAuthorLink* links, int count) {
  if (!authors || !*authors) return;
  text(th->text_dim, "by: ");
  for (const ModAuthorPiece& p : mod_author_pieces(authors, links, count)) {
    // Zero spacing joins the pieces into what reads as one line. The blanks between names are
    // already part of the plain pieces.
    ImGui::SameLine(0, 0);
    if (p.url.empty())
      text(th->text_dim, p.text.c_str());
    else
      web_link(th, p.text.c_str(), p.url.c_str());
  }
}

void draw_source(const LauncherTheme* th, const char* label, const char* url) {
  if (!url[0]) return;
  text(th->text_dim, "Source: ");
  ImGui::SameLine(0, 0);
  web_link(th, label[0] ? label : T("Project page"), url);
}

// Hides where the choices come from, so that option_row can serve both feature options and package
// options. An empty function means no choices can be read, and the list then shows just the
// current value.
struct ChoiceSource {
  std::function<bool(int, RecompLauncherCModChoice*)> get;
};

// One option row; returns whether buf holds a new value to commit.
bool option_row(const RecompLauncherCModOption& o, const ChoiceSource& choices, char* buf) {
  // buf must hold 128 bytes. It starts as the current value, so it is defined even when the row
  // reports no change.
  std::snprintf(buf, 128, "%.127s", o.value);
  bool changed = false;
  switch (o.kind) {
    case 0: {
      // Just the exact text "true" counts as on; "1", "True" or an empty value shows an unticked
      // box. The same two words are written back.
      bool on = std::strcmp(o.value, "true") == 0;
      if (ImGui::Checkbox(o.label, &on)) {
        std::snprintf(buf, 128, "%s", on ? "true" : "false");
        changed = true;
      }
      break;
    }
    case 1: {
      ImGui::TextUnformatted(o.label);
      ImGui::SameLine(260);
      ImGui::SetNextItemWidth(230);
      // The stored value is the fallback caption, used when no choice matches it. A matching
      // choice replaces it with its label, or with its value if the label is empty.
      std::string preview = o.value;
      std::vector<RecompLauncherCModChoice> list;
      for (int i = 0; i < o.choice_count && choices.get; ++i) {
        RecompLauncherCModChoice c;
        std::memset(&c, 0, sizeof c);
        // A choice the host cannot deliver is left out, so positions in list may differ from the
        // host's indices. That is harmless for the commit, which sends the value text and not an
        // index.
        if (!choices.get(i, &c)) continue;
        mod_terminate(&c);
        list.push_back(c);
      }
      for (const auto& c : list)
        if (std::strcmp(c.value, o.value) == 0) {
          preview = c.label[0] ? c.label : c.value;
          break;
        }
      if (ImGui::BeginCombo("##choice", preview.c_str())) {
        for (size_t i = 0; i < list.size(); ++i) {
          // The position serves as the id, so two choices with the same label remain separate
          // items.
          ImGui::PushID(static_cast<int>(i));
          bool sel = std::strcmp(list[i].value, o.value) == 0;
          if (ImGui::Selectable(list[i].label, sel)) {
            std::snprintf(buf, 128, "%s", list[i].value);
            changed = true;
          }
          if (sel) ImGui::SetItemDefaultFocus();
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      break;
    }
    case 3: {
      static char edit[128];
      static ImGuiID owner = 0;
      ImGui::TextUnformatted(o.label);
      ImGui::SameLine(260);
      ImGui::SetNextItemWidth(230);
      ImGuiID id = ImGui::GetID("##text");
      // One buffer is shared by the text options. A field that is not being edited reloads the
      // host's value each frame, while the field that owns the buffer skips this, so the stored
      // value does not overwrite what is being typed.
      if (owner != id) std::snprintf(edit, sizeof edit, "%s", o.value);
      ImGui::InputText("##text", edit, sizeof edit);
      if (ImGui::IsItemActivated()) owner = id;
      if (ImGui::IsItemDeactivatedAfterEdit()) {
        std::snprintf(buf, 128, "%s", edit);
        changed = true;
      }
      // Ownership ends after the commit test above. From the next frame on the field shows the
      // host's value again, including when the host refused the new text.
      if (ImGui::IsItemDeactivated() && owner == id) owner = 0;
      break;
    }
    default: {
      struct Pending {
        long long value = 0;
        std::string seen;
      };
      // Keeps a half-edited number between frames, one entry per widget id. seen is the host text
      // the number was last taken from.
      static std::map<ImGuiID, Pending> edits;
      ImGui::TextUnformatted(o.label);
      ImGui::SameLine(260);
      ImGui::SetNextItemWidth(230);
      ImGuiID id = ImGui::GetID("##integer");
      Pending& p = edits[id];
      // Reloads the number when the host's text differs from seen. With "5" stored and 7 typed,
      // seen is still "5", so the 7 survives until it is committed.
      if (p.seen != o.value) {
        p.value = mod_int_clamp(mod_int_parse(o.value, o.min), o.min, o.max);
        p.seen = o.value;
      }
      long long step = o.step > 0 ? o.step : 1;
      bool edited = ImGui::InputScalar("##integer", ImGuiDataType_S64, &p.value, &step, &step);
      // Commits when editing ends, or when a change arrives while the widget is not active. Until
      // then the number is neither clamped nor snapped, so intermediate values can be typed
      // freely.
      if (ImGui::IsItemDeactivatedAfterEdit() || (edited && !ImGui::IsItemActive())) {
        // Clamps and snaps the number: with min 0, max 100 and step 5, a typed 43 is stored as 40.
        p.value = mod_int_commit(p.value, o.min, o.max, o.step);
        std::snprintf(buf, 128, "%lld", p.value);
        // Records the text about to be sent. If the host accepts it, the texts match on the next
        // frame and nothing is reloaded. If the host keeps its old value, they differ and the
        // field returns to that value.
        p.seen = buf;
        changed = true;
      }
      break;
    }
  }
  return changed;
}

void section_heading(const LauncherTheme* th, const char* section, std::string* last, const char* empty_name) {
  // A heading appears when the section changes from one option to the next, so options of a
  // section must arrive together. The order A, B, A would print A twice.
  if (*last == section) return;
  *last = section;
  ImGui::Spacing();
  text(th->accent, section[0] ? section : empty_name);
  ImGui::Separator();
}

void install_button(LauncherModel* m, const char* label) {
  RecompLauncherCModCallbacks* t = mods_table(m);
  if (!ImGui::Button(label)) return;
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "*%s", mod_package_extension(t));
  // The callback holds m and t as plain pointers, so both must still be valid when the picker
  // reports its result.
  ui_pick_file(m, "Install Mod Package", {pattern}, mod_package_filter_label(t), [m, t](const char* path) {
    // A null path means nothing was picked, so the status line keeps its text.
    if (!path) return;
    // A table without an install slot is handled like a failed installation, so the user gets a
    // message and not a button that seems dead.
    if (t->install_package && t->install_package(t->user_data, path))
      status(m, T("Package installed. Changes apply when you press PLAY."));
    else
      mod_write_failure(m);
  });
}

void feature_detail(LauncherModel* m, const LauncherTheme* th, bool any_listed) {
  RecompLauncherCModCallbacks* t = mods_table(m);
  void* u = t->user_data;
  RecompLauncherCModFeature f;
  std::memset(&f, 0, sizeof f);
  // The order of the tests matters. The feature is read only if something is listed, its texts are
  // bounded only after a successful read, and the listing test comes last because the selection
  // can point at a concealed feature.
  if (!any_listed || !t->get_feature(u, launcher_mods_page(m)->feature_selected, &f) || (mod_terminate(&f), !launcher_mod_feature_listed(t, &f))) {
    text(th->text_dim, T("Install or select a feature to configure it."));
    return;
  }
  text(th->link, f.title);
  if (const char* b = mod_badge_name(f.badge)) {
    ImGui::SameLine();
    text(badge_colour(th, f.badge), b);
  }
  if (f.group[0]) {
    ImGui::SameLine();
    text(th->text_dim, f.group);
  }
  // The package id stands in for a missing name, and the blank before the version is printed only
  // if there is a version.
  ImGui::TextColored(col(th->text_dim), "%s %s%s%s", T("From"), f.package_name[0] ? f.package_name : f.package_id,
                     f.package_version[0] ? " " : "", f.package_version);
  draw_author(th, f.authors, f.author_links, f.author_link_count);
  draw_source(th, f.source_label, f.source_url);
  if (const char* e = mod_badge_explanation(f.badge)) {
    wrapped(badge_colour(th, f.badge), e);
    ImGui::Spacing();
  }
  if (f.description[0]) wrapped(th->text, f.description);
  ImGui::Spacing();
  if (f.camera_input) {
    ImGui::Separator();
    ImGui::Spacing();
    text(th->accent, T("3D camera controls"));
    if (f.enabled) {
      wrapped(th->text, T("This mod adds live camera input. Review the current right-stick and keyboard bindings "
                          "before playing."));
      if (ImGui::Button(T("Review Camera Bindings"))) launcher_model_open_config(m, 0);
    } else {
      wrapped(th->text, T("Enable this feature to expose its camera bindings on the Controller page."));
    }
    ImGui::Spacing();
  }
  // The section needs all three slots: without the setter the buttons below would have nothing to
  // call.
  if (t->feature_file_count && t->get_feature_file && t->set_feature_file) {
    int n = t->feature_file_count(u, f.package_id, f.id);
    if (n > 0) {
      ImGui::Spacing();
      ImGui::Separator();
      ImGui::Spacing();
      text(th->accent, T("Files"));
    }
    for (int i = 0; i < n; ++i) {
      RecompLauncherCModFile fl;
      std::memset(&fl, 0, sizeof fl);
      if (!t->get_feature_file(u, f.package_id, f.id, i, &fl)) continue;
      mod_terminate(&fl);
      // The buttons have the same captions for each file, so the file's id is needed to tell them
      // apart.
      ImGui::PushID(fl.id);
      if (fl.required)
        ImGui::TextUnformatted(fl.label);
      else
        ImGui::Text("%s %s", fl.label, T("(optional)"));
      if (fl.description[0]) wrapped(th->text, fl.description);
      // A verified file gets the link colour. An unverified one gets the warning colour if it is
      // required or has a path, so an optional file that was never chosen stays dim.
      text(fl.verified ? th->link : (fl.required || fl.path[0]) ? th->warn : th->text_dim,
           fl.status[0] ? fl.status : T("Not selected"));
      if (fl.path[0]) {
        text(th->text_dim, mod_base_name(fl.path));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", fl.path);
      }
      // Two spellings of kind mean a folder, and any other text, including an empty one, opens the
      // file picker.
      bool folder = std::strcmp(fl.kind, "folder") == 0 || std::strcmp(fl.kind, "directory") == 0;
      const char* cap = folder ? (fl.path[0] ? "Change folder" : "Select folder") : (fl.path[0] ? "Change file" : "Select file");
      // The callback gets its own copies of these texts. f and fl are locals of this frame, so
      // pointers into them would dangle if the picker answers later.
      std::string pkg = f.package_id, feat = f.id, slot = fl.id, label = fl.label;
      auto done = [m, t, pkg, feat, slot, label](const char* path) {
        if (!path) return;
        if (t->set_feature_file(t->user_data, pkg.c_str(), feat.c_str(), slot.c_str(), path)) {
          char msg[256];
          std::snprintf(msg, sizeof msg, "%s verified. Changes apply on PLAY.", label.c_str());
          status(m, msg);
        } else {
          mod_write_failure(m);
        }
      };
      if (ImGui::Button(T(cap))) {
        if (folder)
          ui_pick_folder(m, fl.label, done);
        else
          ui_pick_file(m, fl.label, mod_split_patterns(fl.patterns), fl.filter_label[0] ? fl.filter_label : nullptr,
                       done);
      }
      // Clearing is offered for an optional file that has a path. It uses the same setter as a
      // selection, with an empty path.
      if (!fl.required && fl.path[0]) {
        ImGui::SameLine();
        if (ImGui::Button(T("Clear selection"))) {
          if (t->set_feature_file(u, f.package_id, f.id, fl.id, "")) {
            char msg[256];
            std::snprintf(msg, sizeof msg, "%s selection cleared. Changes apply on PLAY.", fl.label);
            status(m, msg);
          } else {
            mod_write_failure(m);
          }
        }
      }
      ImGui::PopID();
      ImGui::Spacing();
    }
  }
  if (f.notice[0]) {
    ImGui::Spacing();
    text(f.notice_is_warning ? th->warn : th->text_dim, f.notice);
  }
  if (t->feature_diagnostic_count && t->get_feature_diagnostic) {
    int n = t->feature_diagnostic_count(u, f.package_id, f.id);
    if (n > 0) {
      ImGui::Spacing();
      text(th->accent, "Validation");
      ImGui::Separator();
    }
    for (int i = 0; i < n; ++i) {
      RecompLauncherCModDiagnostic d;
      std::memset(&d, 0, sizeof d);
      // An entry that cannot be read is skipped without ending the list, as with the files above
      // and the options below.
      if (!t->get_feature_diagnostic(u, f.package_id, f.id, i, &d)) continue;
      mod_terminate(&d);
      ImGui::PushID(i);
      text(d.severity == 2 ? th->warn : th->text_dim, d.message);
      if (d.resource[0]) ImGui::TextColored(col(th->text_dim), "Resource: %s", d.resource);
      if (d.other_feature[0])
        ImGui::TextColored(col(th->text_dim), "Also involved: %s%s%s", d.other_package, d.other_package[0] ? " / " : "",
                           d.other_feature);
      ImGui::PopID();
    }
  }
  if (f.option_count > 0) {
    ImGui::Spacing();
    ImGui::Separator();
    std::string last;
    for (int i = 0; i < f.option_count; ++i) {
      RecompLauncherCModOption o;
      std::memset(&o, 0, sizeof o);
      if (!t->get_feature_option(u, f.package_id, f.id, i, &o)) continue;
      mod_terminate(&o);
      section_heading(th, o.section, &last, T("Configuration"));
      ImGui::PushID(o.id);
      ChoiceSource cs;
      if (t->get_feature_option_choice)
        cs.get = [&](int k, RecompLauncherCModChoice* c) {
          return t->get_feature_option_choice(u, f.package_id, f.id, o.id, k, c) != 0;
        };
      if (o.read_only) ImGui::BeginDisabled();
      char buf[128];
      bool changed = option_row(o, cs, buf);
      // Must directly follow option_row, since it asks about the last item drawn. The flag is
      // needed because a disabled item otherwise reports no hover, and read-only options would
      // lose their description.
      bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
      if (o.read_only) ImGui::EndDisabled();
      if (hovered && o.description[0]) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(420);
        ImGui::TextUnformatted(o.description);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
      }
      // The value is sent to the host as soon as the row reports it. Options are read again on the
      // next frame, so a refused value disappears from the page and the reason shows in the status
      // line.
      if (changed && !o.read_only && !t->set_feature_option(u, f.package_id, f.id, o.id, buf)) mod_write_failure(m);
      ImGui::PopID();
    }
  }
}

}  // namespace

void draw_mod_features(LauncherModel* m, const LauncherTheme* th) {
  // This check covers the whole page: feature_detail relies on it when it calls get_feature and
  // the option slots without testing them.
  if (!m || !th || !mod_feature_interface(mods_table(m))) return;
  RecompLauncherCModCallbacks* t = mods_table(m);
  void* u = t->user_data;
  int n = t->feature_count(u);
  char label[96];
  std::snprintf(label, sizeof label, "Install %s", mod_package_extension(t));
  install_button(m, label);
  ImGui::SameLine();
  if (ImGui::Button(T("Enable all"))) set_all_mod_features(m, true);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Enable every installed mod feature"));
  ImGui::SameLine();
  if (ImGui::Button(T("Disable all"))) set_all_mod_features(m, false);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Disable every installed mod feature"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300);
  ImGui::InputTextWithHint("##mod_search", T("Search features, groups, packages..."), launcher_mods_page(m)->search,
                           sizeof launcher_mods_page(m)->search);
  if (mods_status(m)[0]) wrapped(th->warn, mods_status(m));
  ImGui::Spacing();
  std::vector<ModFeatureListItem> rows;
  int listed = 0, first = -1;
  bool selected_listed = false;
  if (n < 1) {
    launcher_mods_page(m)->feature_selected = 0;
  } else {
    // Pulls the selection back when the feature list has become shorter: with 3 features left, a
    // selection of 5 becomes 2.
    launcher_mods_page(m)->feature_selected = std::min(launcher_mods_page(m)->feature_selected, n - 1);
    for (int i = 0; i < n; ++i) {
      ModFeatureListItem row;
      std::memset(&row, 0, sizeof row);
      // Remembers the host's index, because filtering and sorting change the row positions. The
      // selection is stored as this index too.
      row.index = i;
      if (!t->get_feature(u, i, &row.feature)) continue;
      mod_terminate(&row.feature);
      if (!launcher_mod_feature_listed(t, &row.feature)) continue;
      // These three are recorded before the search test, so typing a search that hides the
      // selected feature does not move the selection.
      ++listed;
      if (first < 0) first = i;
      if (i == launcher_mods_page(m)->feature_selected) selected_listed = true;
      if (mod_feature_text_matches(launcher_mods_page(m)->search, row.feature)) rows.push_back(row);
    }
    // Brings features of the same group next to each other, which the grouping loop below depends
    // on. Without it a group could get several headings.
    std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
    // Applies when the selected feature is no longer listed. The first row on show takes over, or
    // the first listed feature if the search matches none.
    if (listed > 0 && !selected_listed) launcher_mods_page(m)->feature_selected = rows.empty() ? first : rows[0].index;
  }
  imgui_compat::BeginChild("##mod_feature_list", ImVec2(330, 0), imgui_compat::ChildFlags_Border);
  for (size_t i = 0; i < rows.size();) {
    // i and j enclose one run of equal groups. For the groups A, A, B the first pass covers rows 0
    // and 1 and the second covers row 2.
    size_t j = i;
    while (j < rows.size() && std::strcmp(rows[j].feature.group, rows[i].feature.group) == 0) ++j;
    const char* group = rows[i].feature.group;
    ImGui::PushID(group[0] ? group : "##general");
    // Opens each group while a search is active, so a match is not hidden under a collapsed
    // heading.
    if (launcher_mods_page(m)->search[0]) ImGui::SetNextItemOpen(true);
    if (ImGui::CollapsingHeader(group[0] ? group : T("General"), ImGuiTreeNodeFlags_DefaultOpen)) {
      for (size_t k = i; k < j; ++k) {
        const RecompLauncherCModFeature& f = rows[k].feature;
        // Both ids go on the stack, so features of different packages that use the same feature id
        // keep separate checkboxes.
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        // The host is called only in the frame where the box is toggled. The tick is taken from
        // the host again next frame, so a refused change reverts by itself.
        if (ImGui::Checkbox("##enabled", &on) && !t->set_feature_enabled(u, f.package_id, f.id, on ? 1 : 0))
          mod_write_failure(m);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %s", on ? T("Disable") : T("Enable"), f.title);
        ImGui::SameLine();
        if (f.notice_is_warning) {
          text(th->warn, "!");
          if (ImGui::IsItemHovered() && f.notice[0]) ImGui::SetTooltip("%s", f.notice);
          ImGui::SameLine();
        }
        if (const char* b = mod_badge_label(f.badge)) {
          text(badge_colour(th, f.badge), b);
          if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s\n%s", mod_badge_name(f.badge), mod_badge_explanation(f.badge));
          ImGui::SameLine();
        }
        char cap[320];
        std::snprintf(cap, sizeof cap, "%s\n%s%s%s", f.title, f.package_name[0] ? f.package_name : f.package_id,
                      f.package_version[0] ? "  " : "", f.package_version);
        if (ImGui::Selectable(cap, rows[k].index == launcher_mods_page(m)->feature_selected, 0, ImVec2(0, 44)))
          launcher_mods_page(m)->feature_selected = rows[k].index;
        ImGui::PopID();
        ImGui::PopID();
      }
    }
    ImGui::PopID();
    i = j;
  }
  // Separates a search without matches from a list that has nothing to show.
  if (rows.empty()) text(th->text_dim, listed > 0 ? T("No matching features.") : T("No mod features installed."));
  imgui_compat::EndChild();
  ImGui::SameLine();
  imgui_compat::BeginChild("##mod_feature_detail", ImVec2(0, 0), imgui_compat::ChildFlags_Border);
  feature_detail(m, th, listed > 0);
  imgui_compat::EndChild();
}

void draw_mod_packages(LauncherModel* m, const LauncherTheme* th) {
  // Two slots are enough for this page, so it also works with a host that has no feature
  // interface.
  if (!m || !th || !mods_table(m) || !mods_table(m)->package_count || !mods_table(m)->get_package) return;
  RecompLauncherCModCallbacks* t = mods_table(m);
  void* u = t->user_data;
  // Decides where enabling and options live. With a feature interface they belong to the Features
  // page, and here the enabled tag, the checkbox and the option list are left out.
  bool fi = mod_feature_interface(t);
  char label[96];
  std::snprintf(label, sizeof label, "%s %s", T("Install"), mod_package_extension(t));
  install_button(m, label);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300);
  ImGui::InputTextWithHint("##mod_search", T("Search mods and options..."), launcher_mods_page(m)->search, sizeof launcher_mods_page(m)->search);
  if (mods_status(m)[0]) {
    ImGui::SameLine();
    text(th->warn, mods_status(m));
  }
  ImGui::Spacing();
  imgui_compat::BeginChild("##mod_list", ImVec2(300, 0), imgui_compat::ChildFlags_Border);
  int n = t->package_count(u);
  int first = -1, matched = 0;
  bool selected_listed = false;
  for (int i = 0; i < n; ++i) {
    RecompLauncherCModPackage p;
    std::memset(&p, 0, sizeof p);
    if (!t->get_package(u, i, &p)) continue;
    mod_terminate(&p);
    // Passed-over packages leave gaps in the shown list, but i remains the host's index, and
    // package_selected stores that.
    if (!launcher_mod_package_listed(t, p.id)) continue;
    if (first < 0) first = i;
    if (i == launcher_mods_page(m)->package_selected) selected_listed = true;
    if (!mod_text_matches(launcher_mods_page(m)->search, p)) continue;
    ++matched;
    ImGui::PushID(i);
    char cap[196];
    if (fi)
      std::snprintf(cap, sizeof cap, "%s\n%s", p.name, p.version);
    else
      std::snprintf(cap, sizeof cap, "%s\n%s  %s", p.name, p.version, p.enabled ? "[enabled]" : "[disabled]");
    if (ImGui::Selectable(cap, i == launcher_mods_page(m)->package_selected, 0, ImVec2(0, 52))) launcher_mods_page(m)->package_selected = i;
    if (p.has_notice) text(th->warn, p.notice);
    ImGui::PopID();
  }
  if (matched == 0) text(th->text_dim, T("No matching packages."));
  // Done before the detail pane is drawn, so the pane already shows the replacement in this frame.
  // A package hidden merely by the search keeps its selection.
  if (first >= 0 && !selected_listed) launcher_mods_page(m)->package_selected = first;
  imgui_compat::EndChild();
  ImGui::SameLine();
  imgui_compat::BeginChild("##mod_detail", ImVec2(0, 0), imgui_compat::ChildFlags_Border);
  RecompLauncherCModPackage p;
  std::memset(&p, 0, sizeof p);
  // Reads the package again by index, since p in the list loop was local to each pass. A failed
  // read or a concealed package ends the page here, after closing the child that was opened.
  if (!t->get_package(u, launcher_mods_page(m)->package_selected, &p) || (mod_terminate(&p), !launcher_mod_package_listed(t, p.id))) {
    text(th->text_dim, T("Install or select a package to configure it."));
    imgui_compat::EndChild();
    return;
  }
  text(th->link, p.name);
  ImGui::SameLine();
  text(th->text_dim, p.version);
  draw_author(th, p.authors, p.author_links, p.author_link_count);
  if (p.description[0]) wrapped(th->text, p.description);
  draw_source(th, p.source_label, p.source_url);
  if (p.license[0]) ImGui::TextColored(col(th->text_dim), "License: %s", p.license);
  ImGui::Spacing();
  if (!fi) {
    bool on = p.enabled != 0;
    // A missing slot counts as a refusal, so the click still produces a message.
    if (ImGui::Checkbox(T("Enabled"), &on) && !(t->set_package_enabled && t->set_package_enabled(u, p.id, on ? 1 : 0)))
      mod_write_failure(m);
  }
  // The list of versions is offered from two installed versions up; with one there is nothing to
  // switch to.
  if (t->package_version_count && t->get_package_version && t->select_package_version &&
      t->package_version_count(u, p.id) > 1) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170);
    if (ImGui::BeginCombo("##mod_version", p.version)) {
      int vc = t->package_version_count(u, p.id);
      for (int i = 0; i < vc; ++i) {
        RecompLauncherCModVersion v;
        std::memset(&v, 0, sizeof v);
        if (!t->get_package_version(u, p.id, i, &v)) continue;
        mod_terminate(&v);
        ImGui::PushID(i);
        if (ImGui::Selectable(v.version, v.current != 0) && !t->select_package_version(u, p.id, v.version))
          mod_write_failure(m);
        if (v.current) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Select an installed version (rollback)"));
  }
  if (p.removable) {
    ImGui::SameLine();
    // The name must equal the one given to BeginPopupModal, and both calls must run under the same
    // id stack, or the dialog does not open.
    if (ImGui::Button(T("Remove"))) ImGui::OpenPopup("Remove mod package?");
    if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::PushTextWrapPos(420);
      ImGui::Text("Remove %s %s from this installation?", p.name, p.version);
      ImGui::PopTextWrapPos();
      if (ImGui::Button(T("Cancel"), ImVec2(110, 0))) ImGui::CloseCurrentPopup();
      ImGui::SameLine();
      if (ImGui::Button(T("Remove"), ImVec2(110, 0))) {
        // Name and version are passed together, so the request concerns the version shown in the
        // dialog.
        if (t->remove_package && t->remove_package(u, p.id, p.version)) {
          // Steps back one place, so removing the last entry leaves the selection on an existing
          // index. Removing index 3 selects 2, and index 0 stays 0.
          if (launcher_mods_page(m)->package_selected > 0) --launcher_mods_page(m)->package_selected;
        } else {
          mod_write_failure(m);
        }
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }
  ImGui::Separator();
  if (!fi && t->get_package_option) {
    std::string last;
    for (int i = 0; i < p.option_count; ++i) {
      RecompLauncherCModOption o;
      std::memset(&o, 0, sizeof o);
      if (!t->get_package_option(u, p.id, i, &o)) continue;
      mod_terminate(&o);
      if (launcher_mods_page(m)->search[0]) {
        // Reuses the package search for a single option by putting the option's label, description
        // and section into a copy. The copy keeps the package's id and authors, so a query that
        // matches those shows all the options.
        RecompLauncherCModPackage copy = p;
        std::snprintf(copy.name, 128, "%s", o.label);
        put(copy.description, (std::string(o.description) + " " + o.section).c_str());
        if (!mod_text_matches(launcher_mods_page(m)->search, copy)) continue;
      }
      section_heading(th, o.section, &last, "General");
      ImGui::PushID(o.id);
      ChoiceSource cs;
      if (t->get_package_option_choice)
        cs.get = [&](int k, RecompLauncherCModChoice* c) { return t->get_package_option_choice(u, p.id, o.id, k, c) != 0; };
      char buf[128];
      bool changed = option_row(o, cs, buf);
      if (ImGui::IsItemHovered() && o.description[0]) ImGui::SetTooltip("%s", o.description);
      // As with the checkbox above, a table without the setter reports a failure when the user
      // changes a value.
      if (changed && !(t->set_package_option && t->set_package_option(u, p.id, o.id, buf))) mod_write_failure(m);
      ImGui::PopID();
    }
  }
  imgui_compat::EndChild();
}

void draw_mods_view(LauncherModel* m, const LauncherTheme* th) {
  if (!m || !th || !mods_table(m)) return;
  RecompLauncherCModCallbacks* t = mods_table(m);
  // Stands above the tab choice, so packages that failed to load are reported on both pages.
  if (t->failed_package_count && t->get_failed_package) {
    int n = t->failed_package_count(t->user_data);
    if (n > 0) {
      char head[96];
      std::snprintf(head, sizeof head, n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded", n);
      if (ImGui::CollapsingHeader(head, ImGuiTreeNodeFlags_DefaultOpen)) {
        text(th->text_dim, "These are not installed. Fix the manifest and restart, or run: tovmod validate <path>");
        for (int i = 0; i < n; ++i) {
          RecompLauncherCModDiagnostic d;
          std::memset(&d, 0, sizeof d);
          if (!t->get_failed_package(t->user_data, i, &d)) continue;
          mod_terminate(&d);
          text(th->warn, d.message);
          if (d.resource[0]) wrapped(th->text_dim, d.resource);
        }
      }
    }
  }
  if (mod_feature_interface(t)) {
    // RadioButton writes through an int pointer, while the stored tab is a uint8_t, so the value
    // goes through a local and is cast back.
    int tab = launcher_mods_page(m)->tab;
    ImGui::RadioButton(T("Features"), &tab, 0);
    ImGui::SameLine();
    ImGui::RadioButton(T("Installed packages"), &tab, 1);
    launcher_mods_page(m)->tab = static_cast<uint8_t>(tab);
  } else {
    // Without the feature interface draw_mod_features returns at once, so a stored tab 0 would
    // leave the view empty.
    launcher_mods_page(m)->tab = 1;
  }
  if (launcher_mods_page(m)->tab == 0)
    draw_mod_features(m, th);
  else
    draw_mod_packages(m, th);
}
