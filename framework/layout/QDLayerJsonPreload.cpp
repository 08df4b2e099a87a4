// QDLayerJsonPreload: the request and result queues, the two workers, the frame poll with its image batches,
// and the scans of layouts and atlases.
#include "framework/layout/QDLayerJsonPreload.h"

#include <chrono>
#include <string_view>

#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/WorkerJobs.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayoutJsonValues.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "skeleton/Json.h"

using skel::Json;

namespace {

// Finds the images, skeletons and nested layouts that a layout file refers to and brings them into
// the caches in stages. A request goes from preload into the request queue, a worker turns it into
// a PreloadJsonResourceInfo, and poll takes at most one result per call on the GL thread. The
// images of that result load as one batch; batchEnd then completes it or, when skeletons were
// found, sends it through a worker once more to build their data. The threads meet at the two
// queues, each behind its own mutex, while taskCount, busy and currentBatch belong to the GL
// thread.
constexpr const char* kBatchEndKey = "QDLayerJsonPreload.batchEnd";

eng::Scheduler* scheduler() {
    return eng::Director::getInstance()->getScheduler();
}

void dispatch(const char* event, void* userData) {
    eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(event, userData);
}

// ---- newer export ----

void scanNewNode(const Json* node, PreloadJsonResourceInfo* result) {
    // An editor-only node drops out with its whole subtree, since this returns before the children
    // are walked.
    if (QDLayerJson::Json_getBool(node, "EditorOnly", false)) return;
    // A layout-only node is built as a plain node with its children: only its own picture is not needed.
    const bool layoutOnly = QDLayerJson::Json_getBool(node, "LayoutOnly", false);
    const std::string ctype = qdlayout::readString(node, "ctype", "");
    if (ctype == "PanelObjectData" || ctype == "LayerObjectData" || ctype == "SingleNodeObjectData" ||
        ctype == "SpriteObjectData" || ctype == "YKSpriteObjectData" || ctype == "ImageViewObjectData") {
        if (!layoutOnly) {
            const std::string path = qdlayout::readFilePath(node, "FileData");
            if (!path.empty()) result->addImage(path);
        }
    } else if (ctype == "ButtonObjectData") {
        for (const char* key : {"NormalFileData", "PressedFileData", "DisabledFileData"}) {
            const std::string path = qdlayout::readFilePath(node, key);
            if (!path.empty()) result->addImage(path);
        }
    } else if (ctype == "YKSpineObjectData") {
        const std::string path = qdlayout::readFilePath(node, "JsonFile");
        // The node names no atlas, so it is derived from the skeleton path: ui/hero.json pairs
        // with ui/hero.atlas. Reading the atlas now puts its pages into this result's batch, ahead
        // of the second pass that builds the skeleton data.
        if (!layoutOnly && !path.empty()) {
            const std::string atlas = QDUtils::replace(path.c_str(), ".json", ".atlas");
            QDLayerJsonPreload::parseAtlasFile(atlas, result);
            result->skeletons[path] = atlas;
        }
    } else if (ctype == "TextBMFontObjectData") {
        const std::string path = qdlayout::readFilePath(node, "LabelBMFontFile_CNB");
        // The font's picture is expected beside it under the same name: num.fnt asks for num.png.
        if (!path.empty()) result->addImage(QDUtils::replace(path.c_str(), ".fnt", ".png"));
    } else if (ctype == "ProjectNodeObjectData") {
        const std::string path = qdlayout::readFilePath(node, "FileData");
        // Recorded, not opened: poll turns these names into requests on the GL thread, where the
        // visited set is checked.
        if (!path.empty()) result->nestedLayouts.insert(path);
    }
    if (const Json* children = Json::getItem(node, "Children"))
        for (const Json* c = children->child(); c; c = c->next()) scanNewNode(c, result);
}

void scanNewLayout(const Json* root, PreloadJsonResourceInfo* result) {
    // Nodes and timelines both sit two levels down, under Content.Content; a file without that
    // leaves result as it was.
    const Json* outer = Json::getItem(root, "Content");
    const Json* content = outer ? Json::getItem(outer, "Content") : nullptr;
    if (!content) return;
    if (const Json* object = Json::getItem(content, "ObjectData")) scanNewNode(object, result);
    const Json* anim = Json::getItem(content, "Animation");
    const Json* lines = anim ? Json::getItem(anim, "Timelines") : nullptr;
    for (const Json* t = lines ? lines->child() : nullptr; t; t = t->next()) {
        // A FileData timeline swaps pictures, so its frames can name images that no node shows at
        // the start.
        if (qdlayout::readString(t, "Property", "") != "FileData") continue;
        const Json* frames = Json::getItem(t, "Frames");
        for (const Json* f = frames ? frames->child() : nullptr; f; f = f->next()) {
            const std::string path = qdlayout::readFilePath(f, "TextureFile");
            if (!path.empty()) result->addImage(path);
        }
    }
}

// ---- older export ----

std::string optionPath(const Json* options, const char* key) {
    // A missing options object, key or path reads as an empty string, so callers need a single
    // check.
    const Json* data = options ? Json::getItem(options, key) : nullptr;
    return data ? qdlayout::readString(data, "path", "") : std::string();
}

void scanOldWidget(const Json* widget, bool sheetMode, PreloadJsonResourceInfo* result) {
    const std::string kind = qdlayout::readString(widget, "classname", "");
    const Json* options = Json::getItem(widget, "options");
    // In sheet mode scanOldLayout has already added the sheets, so single pictures are not
    // collected. Skeletons further down are scanned in both modes.
    if (!sheetMode) {
        if (kind == "ImageView") {
            const std::string path = optionPath(options, "fileNameData");
            if (!path.empty()) result->addImage(path);
        } else if (kind == "LabelBMFont") {
            const std::string path = optionPath(options, "fileNameData");
            if (!path.empty()) result->addImage(QDUtils::replace(path.c_str(), ".fnt", ".png"));
        } else if (kind == "Button") {
            for (const char* key : {"normalData", "pressedData", "disabledData"}) {
                const std::string path = optionPath(options, key);
                if (!path.empty()) result->addImage(path);
            }
        }
    }
    if (kind == "YKSpineView" && options) {
        const std::string custom = qdlayout::readString(options, "customProperty", "");
        // The skeleton's files stand in a JSON text stored inside a string, so it is parsed as a
        // document of its own, owned here and disposed of below.
        Json* props = custom.empty() ? nullptr : Json::create(custom.data(), custom.size());
        if (!props && !custom.empty())
            QD_LOG("QDLayerJsonPreload: customProperty of a skeleton widget is no JSON: %s", Json::getError());
        if (props) {
            const Json* json = Json::getItem(props, "JsonFile");
            const Json* atlas = Json::getItem(props, "AtlasFile");
            if (json && atlas) {
                const std::string atlasFile = qdlayout::readString(props, "AtlasFile", "");
                QDLayerJsonPreload::parseAtlasFile(atlasFile, result);
                result->skeletons[qdlayout::readString(props, "JsonFile", "")] = atlasFile;
            }
            // The names were copied into std::string by now, so nothing in result points into the
            // disposed tree.
            Json::dispose(props);
        }
    }
    if (const Json* children = Json::getItem(widget, "children"))
        for (const Json* c = children->child(); c; c = c->next()) scanOldWidget(c, sheetMode, result);
}

void scanOldLayout(const Json* root, const std::string& file, PreloadJsonResourceInfo* result) {
    const Json* textures = Json::getItem(root, "textures");
    const Json* pngs = Json::getItem(root, "texturesPng");
    // Both lists must be present, equally long and not empty: 2 textures with 2 pngs is sheet
    // mode, while 2 with 1, or 0 with 0, falls back to the widgets' own pictures.
    const bool sheetMode = textures && pngs && textures->size == pngs->size && pngs->size > 0;
    if (sheetMode) {
        const std::string folder = QDUtils::getFilePath(file);
        for (const Json* p = pngs->child(); p; p = p->next())
            if (p->type == Json::StringType) result->addImage(folder + std::string(p->valueString()));
    }
    if (const Json* tree = Json::getItem(root, "widgetTree")) scanOldWidget(tree, sheetMode, result);
}

}  // namespace

// ---------------------------------------------------------------- records

PreloadJsonResourceInfo::~PreloadJsonResourceInfo() {
    // Gives back the retain that imageFinished took on each texture.
    for (eng::Texture2D* t : heldTextures) t->release();
    delete request;
}

void PreloadJsonResourceInfo::addImage(const char* file) {
    // Missing files are left out and the set merges duplicates, so the size of images is the
    // number of loads startBatch waits for.
    if (file && *file && eng::FileUtils::getInstance()->isFileExist(file)) images.insert(file);
}

void PreloadJsonResourceInfo::addImage(const std::string& file) {
    addImage(file.c_str());
}

// ---------------------------------------------------------------- instance and workers

QDLayerJsonPreload* QDLayerJsonPreload::getInstance() {
    // Never destroyed: its workers run for the life of the process.
    static QDLayerJsonPreload* instance = new QDLayerJsonPreload(2);
    return instance;
}

QDLayerJsonPreload* QDLayerJsonPreload::createForBenchmark(int workers) {
    // Without a worker no queued request would be taken, so 0 and -3 both give 1.
    return new QDLayerJsonPreload(workers < 1 ? 1 : workers);
}

QDLayerJsonPreload::QDLayerJsonPreload(int count) {
    // Scripted frames wait for the requests asked before them; never removed, like the workers.
    eng::addWorkerJobsWait("layout preloader", [this](double s) { return waitForWorkersIdle(s); });
    // Started in the constructor's body, when the mutexes, queues and counters that the workers
    // use already exist.
    for (int i = 0; i < count; ++i) {
        workers.emplace_back([this] { workerLoop(); });
    }
}

// Takes requests in the order they were queued and works on them with no lock held, so the GL
// thread can queue and poll meanwhile.
void QDLayerJsonPreload::workerLoop() {
    for (;;) {
        PreloadInfo* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(requestMutex);
            // The predicate covers both a wake-up without work and a request queued before this
            // worker began to wait.
            idle.wait(lock, [this] { return !requests.empty(); });
            request = requests.front();
            requests.pop_front();
        }
        eng::workerJobDelay();
        // Read before work, which deletes a second-pass request.
        const uint64_t order = request->order;
        PreloadJsonResourceInfo* result = work(request);
        result->order = order;
        {
            std::lock_guard<std::mutex> lock(resultMutex);
            results.push_back(result);
        }
        std::lock_guard<std::mutex> lock(requestMutex);
        // Counted down after the result is in its queue, so 0 means that poll can already find
        // what the workers made. The result lock is released by then: the two mutexes are not held
        // together.
        if (--inWorkers == 0) workersDone.notify_all();
    }
}

// True says that the workers are through, not that the requests are complete: image batches and
// callbacks still need the GL thread.
bool QDLayerJsonPreload::waitForWorkersIdle(double seconds) {
    std::unique_lock<std::mutex> lock(requestMutex);
    return workersDone.wait_for(lock, std::chrono::duration<double>(seconds),
                                [this] { return inWorkers == 0; });
}

PreloadJsonResourceInfo* QDLayerJsonPreload::work(PreloadInfo* request) {
    if (PreloadJsonResourceInfo* second = request->secondPass) {
        for (const auto& s : second->skeletons)
            QDSkeletonDataCache::getInstance()->addSkeletonData(s.first.c_str(), s.second.c_str());
        // Written before the result goes back through the locked queue, so poll sees it when
        // choosing between complete and startBatch.
        second->done = true;
        // Deletes the carrier request alone; second->request is still the caller's, with the
        // callback that complete needs.
        delete request;
        return second;
    }
    // A file that cannot be read gives an empty result, not null, so the request still passes
    // through poll and its callback still runs.
    auto* result = new PreloadJsonResourceInfo();
    result->request = request;
    if (!request->atlas.empty()) {
        parseAtlasFile(request->atlas, result);
        result->skeletons[request->file] = request->atlas;
    } else if (Json* json = QDLayerJson::readJsonFromFile(request->file.c_str())) {
        parseLayoutJson(json, request->file, result);
        QDLayerJson::disposeJson(json);
    }
    return result;
}

// ---------------------------------------------------------------- scans

void QDLayerJsonPreload::parseAtlasFile(const std::string& atlasFile, PreloadJsonResourceInfo* result) {
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    const eng::Data data = fu->getDataFromFile(fu->fullPathForFilename(atlasFile));
    if (data.isNull()) return;
    const std::string folder = QDUtils::getFilePath(atlasFile);
    // A view into data's bytes, so data has to outlive the loop; names that are added become
    // strings of their own.
    const std::string_view text(reinterpret_cast<const char*>(data.getBytes()),
                                static_cast<size_t>(data.getSize()));
    bool first = true, previousEmpty = false;
    size_t start = 0;
    // Given an empty line, then hero.png, then a size line, hero.png is added because the line
    // before it is empty, and the size line is not because hero.png precedes it.
    for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
        std::string_view line = text.substr(start, lf - start);
        // With Windows line ends an empty line still holds a carriage return; uncut, it would not
        // count as empty and the page after it would be missed.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!first && previousEmpty && !line.empty()) result->addImage(folder + std::string(line));
        previousEmpty = line.empty();
        first = false;
        start = lf + 1;
    }
}

void QDLayerJsonPreload::parseLayoutJson(const Json* root, const std::string& file,
                                         PreloadJsonResourceInfo* result) {
    if (!root) return;
    if (QDLayerJson::isJson1x(root))
        scanOldLayout(root, file, result);
    else
        scanNewLayout(root, result);
}

// ---------------------------------------------------------------- requests (GL thread)

void QDLayerJsonPreload::asyncPreload(const std::string& file, void* userData,
                                      const PreloadCallback& callback) {
    auto visited = std::make_shared<std::set<std::string>>();
    // The file itself goes in first, so a layout that nests itself is refused at once. Nested
    // requests share the set through the pointer, which carries the check down the levels.
    visited->insert(file);
    preload(file, std::string(), userData, callback, visited);
}

void QDLayerJsonPreload::asyncPreloadSpine(const std::string& skeletonFile, const std::string& atlasFile,
                                           void* userData, const PreloadCallback& callback) {
    preload(skeletonFile, atlasFile, userData, callback, nullptr);
}

void QDLayerJsonPreload::preload(const std::string& file, const std::string& atlas, void* userData,
                                 const PreloadCallback& callback,
                                 const std::shared_ptr<std::set<std::string>>& visited) {
    // Nested layouts come through here too, with null user data, so listeners get a start and a
    // completion for them as well.
    dispatch(QD_ASYNC_PRELOAD_START_NOTIFICATION, userData);
    auto* request = new PreloadInfo();
    request->file = file;
    request->atlas = atlas;
    request->userData = userData;
    request->callback = callback;
    request->visited = visited;
    queueRequest(request);
}

void QDLayerJsonPreload::queueRequest(PreloadInfo* request) {
    request->order = nextOrder++;
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        requests.push_back(request);
        // Raised under the same lock as the push, so a worker cannot finish the request and count
        // it down first.
        ++inWorkers;
    }
    idle.notify_one();
    ++taskCount;
    eng::Scheduler* s = scheduler();
    // Scheduled on demand: poll takes itself off when the count reaches 0, and the next request
    // puts it back.
    if (!s->isUpdateScheduled(this)) s->scheduleUpdate(this, 0, false, [this](float) { poll(); });
}

void QDLayerJsonPreload::poll() {
    if (taskCount <= 0) {
        scheduler()->unscheduleUpdate(this);
        return;
    }
    // imagesLoaded and currentBatch describe a single batch, so other results wait in the queue
    // until it ends.
    if (busy) return;
    PreloadJsonResourceInfo* result = nullptr;
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        if (results.empty()) return;
        // The earliest asked of those finished: two workers finish in either order.
        auto first = results.begin();
        // Compares finished results alone: with 7 and 4 here, 4 is taken, but if 4 is still with a
        // worker, 7 goes ahead.
        for (auto it = results.begin(); it != results.end(); ++it)
            if ((*it)->order < (*first)->order) first = it;
        result = *first;
        results.erase(first);
    }
    // Nested layouts are requests of their own; one already visited for this request is refused (a layout
    // nesting itself would never end).
    const std::shared_ptr<std::set<std::string>> visited =
        result->request ? result->request->visited : nullptr;
    for (const std::string& nested : result->nestedLayouts) {
        if (visited && !visited->insert(nested).second) {
            QD_LOG("QDLayerJsonPreload: layout \"%s\" is nested in itself; not preloaded again",
                   nested.c_str());
            continue;
        }
        preload(nested, std::string(), nullptr, nullptr, visited);
    }
    // A result with skeletons passes through poll a second time; names left here would then be
    // logged as nested in themselves.
    result->nestedLayouts.clear();
    if (result->done)
        complete(result);
    else
        startBatch(result);
    // Lowered after the nested requests have raised it: one layout with two nested ones goes 1, 3,
    // 2, so the poll stays scheduled.
    if (--taskCount <= 0) {
        taskCount = 0;
        scheduler()->unscheduleUpdate(this);
    }
}

void QDLayerJsonPreload::startBatch(PreloadJsonResourceInfo* result) {
    // Set up before the first image is asked for, so a callback arriving during the loop counts
    // towards this batch.
    imagesLoaded = 0;
    busy = true;
    currentBatch = result;
    if (result->images.empty()) {
        // Without images no callback would come, so one call with null ends the batch.
        imageFinished(nullptr);
        return;
    }
    const std::vector<std::string> images(result->images.begin(), result->images.end());
    for (const std::string& image : images)
        eng::TextureCache::getInstance()->addImageAsync(
            image, [this](eng::Texture2D* t) { imageFinished(t); },
            [this](const std::string&) { imageFinished(nullptr); });
}

void QDLayerJsonPreload::imageFinished(eng::Texture2D* texture) {
    if (!currentBatch) return;
    if (texture) {
        // Held until the request completes: a purge before the skeleton data takes its pages must not free
        // them.
        texture->retain();
        currentBatch->heldTextures.push_back(texture);
    }
    // Failed loads count too, or one bad image would keep busy set for good. With 3 images, calls
    // 1 and 2 return here and the third goes on; an empty batch passes with 1 against 0.
    if (++imagesLoaded < currentBatch->images.size()) return;
    // Left to the scheduler because batchEnd can delete the batch and run the caller's callback,
    // which should not happen inside the texture cache's callback or startBatch's loop.
    scheduler()->schedule([this](float) { batchEnd(); }, this, 0, 0, 0, false, kBatchEndKey);
}

void QDLayerJsonPreload::batchEnd() {
    PreloadJsonResourceInfo* batch = currentBatch;
    // Cleared before complete runs the caller's callback, so a preload asked for there finds no
    // batch open.
    busy = false;
    currentBatch = nullptr;
    if (!batch) return;
    if (!batch->skeletons.empty()) {
        // Carries the batch to a worker and back without a callback of its own; queueing it raises
        // the task count again, which keeps poll running until it returns.
        auto* second = new PreloadInfo();
        second->secondPass = batch;
        queueRequest(second);
    } else {
        complete(batch);
    }
}

void QDLayerJsonPreload::complete(PreloadJsonResourceInfo* result) {
    PreloadInfo* request = result->request;
    void* userData = request ? request->userData : nullptr;
    if (request && request->callback) request->callback(request->file, userData);
    dispatch(QD_ASYNC_PRELOAD_COMPLETE_NOTIFICATION, userData);
    // Comes last: it frees the request, whose file name the callback was given by reference, and
    // lets go of the held textures.
    delete result;
}
