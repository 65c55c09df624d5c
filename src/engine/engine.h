// The engine layer: devices, objects and components, calls by name, timed calls, scenes,
// settings, the data folder, the log, input, audio and platform interfaces, and the interface
// components. It knows nothing of SDL and nothing of the game.
#pragma once

#include "engine/device.h"
#include "engine/device_services.h"
#include "engine/files.h"
#include "engine/object.h"
#include "engine/post_queue.h"
#include "engine/services.h"
#include "engine/ui.h"
