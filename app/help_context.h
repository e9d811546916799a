#pragma once
// What the help viewer is told about the place help was asked for: the
// message line, the command being answered and the field under the cursor.

#include "console/help_viewer.h"
#include "console/keyboard.h"
#include "console/menu.h"
#include "sheets/sheet_set.h"
#include "sheets/windows.h"

namespace calvox {

class WorksheetHelpContext final : public HelpContext {
 public:
  WorksheetHelpContext(const Keyboard& keyboard, const bool& command_in_progress,
                       const Menus& menus, Windows& windows, SheetSet& sheets)
      : keyboard_(keyboard),
        command_in_progress_(command_in_progress),
        menus_(menus),
        windows_(windows),
        sheets_(sheets) {}

  HelpPlace help_place() override;

 private:
  const Keyboard& keyboard_;
  const bool& command_in_progress_;
  const Menus& menus_;
  Windows& windows_;
  SheetSet& sheets_;
};

}  // namespace calvox
