// The scene registry.
#include "shell/scene/PLoader.h"

std::map<GameNumber, PLoader>* PLoader::s_loaderMap = nullptr;

PLoader::PLoader(GameNumber n, CreateSceneNode create, AsyncLoadSceneResource asyncLoad)
    : _number(n), _create(create), _asyncLoad(asyncLoad) {
    // Constant-initialised to null before any dynamic initialiser runs, so any registration order works.
    if (!s_loaderMap) s_loaderMap = new std::map<GameNumber, PLoader>();
    s_loaderMap->emplace(n, *this);
}

const PLoader* PLoader::getLoader(GameNumber n) {
    if (!s_loaderMap) return nullptr;
    auto it = s_loaderMap->find(n);
    return it == s_loaderMap->end() ? nullptr : &it->second;
}
