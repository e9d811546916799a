#include "storage/storage_commands.h"

#include "console/messages.h"

namespace calvox {

StorageCommands::StorageCommands(FileDialog& dialog, Worksheet& worksheet, ModelSheets& model,
                                 bool& solve_needed)
    : dialog_(dialog),
      worksheet_(worksheet),
      file_(dialog.file()),
      writer_(worksheet),
      reader_(worksheet, model, solve_needed) {}

void StorageCommands::save_command(SaveContent what) {
  const int prompt = what == SaveContent::kModel       ? Msg::kSaveFilePrompt
                     : what == SaveContent::kVariables ? Msg::kSaveVariablesPrompt
                                                       : Msg::kSaveUnitsPrompt;
  if (dialog_.ask_file_name(prompt, kExtensionModel, kModeSave)) {
    const bool complete = write_file(what);
    const std::string name(file_.name());
    Keyboard& keys = worksheet_.keyboard();
    // A write that did nothing without an error was stopped by the break key.
    if (keys.break_pending() || (!complete && file_.error() == kFileNoError)) {
      // The previous file, if any, stays as it was.
      file_.abandon();
      file_.close();
      keys.acknowledge_break();
      worksheet_.message().show_error_message(Msg::kIncompleteSave);
    } else {
      dialog_.finish_file();
      if (what == SaveContent::kModel && complete && file_.error() == kFileNoError) {
        saved_text_ = writer_.model_text();
        model_name_ = name;
      }
    }
  }
  dialog_.discard_selections();
}

void StorageCommands::load_command() {
  if (dialog_.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad)) {
    for (;;) {
      const bool loaded = load_open_file();
      dialog_.finish_file();
      if (!loaded || !dialog_.next_selection()) break;
      dialog_.show_progress(kModeLoad, dialog_.name());
      if (!file_.open(kAccessExisting, kKindText, dialog_.name().view())) {
        dialog_.show_file_error(false);
        break;
      }
    }
  }
  dialog_.discard_selections();
}

// A unit file from the library must not become the name F4 offers: saving the
// model over it would replace the library file.
bool StorageCommands::merge_startup(std::string_view arg) {
  const std::string last(dialog_.last_name().view());
  const std::string pattern(dialog_.pattern().view());
  const std::string model_name = model_name_;
  const bool loaded = load_startup(arg);
  dialog_.last_name().set(last);
  dialog_.pattern().set(pattern);
  model_name_ = model_name;
  return loaded;
}

bool StorageCommands::load_startup(std::string_view arg, StartupName how,
                                   const std::string* bytes) {
  TextBuffer& name = dialog_.name();
  name.set(arg);
  dialog_.last_name().set(arg);
  dialog_.pattern().set(arg);
  if (how == StartupName::kAddExtension) apply_default_extension(name, kExtensionModel);
  const bool opened = bytes ? file_.open_bytes(name.view(), *bytes)
                            : file_.open(kAccessExisting, kKindText, name.view());
  if (!opened) {
    dialog_.show_file_error(false);
    return false;
  }
  dialog_.show_progress(kModeLoad, name);
  const bool loaded = load_open_file();
  dialog_.finish_file();
  return loaded;
}

bool StorageCommands::load_open_file() {
  // Loaded into an empty model, the model is the file's (as far as it was
  // read: the rest is still in the file).
  const bool into_empty_model = model_is_empty(worksheet_.sheets);
  const ModelReader::LoadResult result = reader_.load(file_, dialog_.name().view(), diagnostics);
  if (into_empty_model && result != ModelReader::LoadResult::kNotLoaded) {
    saved_text_ = writer_.model_text();
    model_name_ = std::string(file_.name());
  }
  const bool loaded = result == ModelReader::LoadResult::kLoaded;
  // Nothing of a file that did not load whole is offered as the name to save to.
  if (!loaded) dialog_.last_name().empty();
  return loaded;
}

bool StorageCommands::has_unsaved_changes() {
  if (model_is_empty(worksheet_.sheets)) return false;
  return !saved_text_ || writer_.model_text() != *saved_text_;
}

}  // namespace calvox
