#pragma once
// The hub's vehicle pages: the platform, the vehicle shown on it, the vehicle
// select page with its info panel and the zoom of the vehicle camera, and
// the vehicle editor, each in its own file.
#include "menu/hub_platform.h"
#include "menu/hub_vehicle.h"
#include "menu/vehicle_editor_menu.h"
#include "menu/vehicle_select_info.h"
#include "menu/vehicle_select_menu.h"
