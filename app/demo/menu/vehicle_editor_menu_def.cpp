// The records of the types that vehicle_editor_menu_def.h declares.
#include "menu/vehicle_editor_menu_def.h"

tqREGISTER_TYPE(tavik::VehicleEditorMenuDef);
tqREGISTER_TYPE(tavik::VehicleEditorLoadoutSelectData);
