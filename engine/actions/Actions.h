// Every action kind and the action manager in one include.
#pragma once

#include "engine/actions/Action.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/ActionTargets.h"
#include "engine/actions/Animation.h"
#include "engine/actions/Tween.h"
