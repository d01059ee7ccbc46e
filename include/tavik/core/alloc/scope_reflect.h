#pragma once
// Scope as a reflected type: its name and capacity, and OnUnwind, whose
// script entry the Lua area supplies. Neither reflection nor a script may
// build or copy a scope.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/bind.h"

tqREFLECT(tavik::Scope, "class tavik::Scope", bind::Field(&Self::m_name, "name", offsetof(Self, m_name)),
          bind::Field(&Self::m_capacity, "capacity", offsetof(Self, m_capacity)), tqMETHOD(OnUnwind),
          bind::NotConstructible(), bind::LuaExposed());
