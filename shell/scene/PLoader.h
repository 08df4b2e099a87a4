// The scene registry: each scene class registers its factory and preload function under its number.
#pragma once

#include <map>

#include "shell/common/GameNumber.h"

namespace eng {
class Node;
}

class PLoader {
public:
    // Builds the scene's node (made, initialised, autoreleased) for its scene data.
    typedef eng::Node* (*CreateSceneNode)(void* sceneData);
    // Starts the scene's asynchronous preloads; may be null.
    typedef void (*AsyncLoadSceneResource)();

    // Registers a copy of the entry unless n is already there: the first registration of a number wins.
    PLoader(GameNumber n, CreateSceneNode create, AsyncLoadSceneResource asyncLoad);

    GameNumber getGameNumber() const { return _number; }
    CreateSceneNode getCreateSceneSelector() const { return _create; }
    AsyncLoadSceneResource getAsyncLoadSceneSelector() const { return _asyncLoad; }

    // The entry of n, or null when n is not registered.
    static const PLoader* getLoader(GameNumber n);

    // Made on the first registration (static initialisers run in any order), never destroyed.
    static std::map<GameNumber, PLoader>* s_loaderMap;

private:
    GameNumber _number;
    CreateSceneNode _create;
    AsyncLoadSceneResource _asyncLoad;
};
