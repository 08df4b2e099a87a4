// QDSprite3D and its debug line drawer DrawNode3D.
#include "framework/widgets/QDSprite3D.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Camera.h"
#include "engine/nodes/Scene.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "framework/platform/QDLog.h"

using eng::AABB;
using eng::Vec3;

// ---------------------------------------------------------------- DrawNode3D

DrawNode3D* DrawNode3D::create() {
    DrawNode3D* d = new DrawNode3D();
    if (!d->init()) {
        d->release();
        return nullptr;
    }
    d->autorelease();
    return d;
}

bool DrawNode3D::init() {
    if (!eng::Node::init()) return false;
    // The program takes position and colour, the two attributes that a Vertex carries.
    setGLProgramState(eng::ProgramState::getOrCreateWithName(eng::programs::POS_COLOR));
    ensureCapacity(512);
    // The checks on the buffer and the listener keep a repeated init from creating a second one of
    // either.
    if (_vbo == 0) glGenBuffers(1, &_vbo);
    _dirty = true;
    if (!_foregroundListener) {
        // The GL objects are gone when the app comes back.
        _foregroundListener = eng::Director::getInstance()->getEventDispatcher()->addCustomListener(
            "event_come_to_foreground", [this](eng::EventCustom*) {
                // The old name is dropped without glDeleteBuffers, since it belonged to the lost
                // context. The vertices are still in memory, and the dirty flag makes the next
                // onDraw upload them into the new buffer.
                _vbo = 0;
                glGenBuffers(1, &_vbo);
                _dirty = true;
            });
        // Held, so that the drawer can take it off even after the dispatcher dropped its listeners.
        if (_foregroundListener) _foregroundListener->retain();
    }
    return true;
}

DrawNode3D::~DrawNode3D() {
    if (_foregroundListener) {
        // The listener's closure holds a bare pointer to this drawer, so it must be taken off
        // before the object goes; the release then matches the retain in init.
        eng::Director::getInstance()->getEventDispatcher()->removeListener(_foregroundListener);
        _foregroundListener->release();
    }
    if (_vbo) glDeleteBuffers(1, &_vbo);
}

void DrawNode3D::ensureCapacity(size_t needed) {
    if (_vertices.size() + needed <= _capacity) return;
    // Grows by at least the present capacity: 512 vertices in a store of 512 plus 2 more give
    // 1024. onDraw sizes the GL buffer by _capacity, so it must not fall below the number of
    // vertices.
    _capacity += std::max(needed, _capacity);
    _vertices.reserve(_capacity);
}

void DrawNode3D::drawLine(const Vec3& from, const Vec3& to, const eng::Color4F& c) {
    ensureCapacity(2);
    // Clamps first, then rounds to the nearest byte: 0.5 becomes 128, and 1.7 becomes 255 rather
    // than wrapping round.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    Vertex a{from.x, from.y, from.z, byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
    Vertex b{to.x, to.y, to.z, a.r, a.g, a.b, a.a};
    _vertices.push_back(a);
    _vertices.push_back(b);
    _dirty = true;
}

void DrawNode3D::drawCube(const Vec3 v[8], const eng::Color4F& c) {
    // Corners 0 to 3 go round one face and 4 to 7 round the opposite one. The last four pairs join
    // the faces, so corner 7 must lie across from 0, 6 from 1, 5 from 2 and 4 from 3.
    static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 7}, {1, 6}, {2, 5}, {3, 4}};
    for (const auto& e : edges) drawLine(v[e[0]], v[e[1]], c);
}

void DrawNode3D::clear() {
    // The vector keeps its storage, so clearing and refilling each frame does not allocate again.
    _vertices.clear();
    _dirty = true;
}

void DrawNode3D::draw(eng::Renderer* renderer, const eng::Mat4& transform, uint32_t) {
    if (_vertices.empty()) return;
    eng::CustomCommand cmd;
    // Only queues the work; the GL calls run in onDraw when the renderer reaches the command, with
    // the vertices as they are then.
    cmd.init(_globalZOrder, transform, [this](const eng::Mat4& mv) { onDraw(mv); }, this);
    renderer->addCommand(cmd);
}

void DrawNode3D::onDraw(const eng::Mat4& transform) {
    getGLProgramState()->apply(transform);
    eng::gl::blendFunc(_blend.src, _blend.dst);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    if (_dirty) {
        // The null upload gives the buffer fresh storage of full capacity, so the driver need not
        // wait for a draw still using the old one; then just the used part is filled. Unchanged
        // lines skip both.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex) * _capacity), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(Vertex) * _vertices.size()),
                        _vertices.data());
        _dirty = false;
    }
    eng::gl::enableVertexAttribs(eng::gl::VERTEX_ATTRIB_FLAG_POSITION | eng::gl::VERTEX_ATTRIB_FLAG_COLOR);
    // With a buffer bound, the last argument is an offset into it, so nullptr means the start of
    // the vertex. GL_TRUE for the colour maps bytes 0 to 255 onto 0 to 1.
    glVertexAttribPointer(eng::gl::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(eng::gl::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));
    // The test lets nearer geometry hide the lines; it is switched off again, and the buffer
    // unbound, so that later drawing does not inherit either.
    glEnable(GL_DEPTH_TEST);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(_vertices.size()));
    glDisable(GL_DEPTH_TEST);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    eng::Director::getInstance()->getRenderer()->addDrawnBatches(1, static_cast<unsigned>(_vertices.size()));
}

// ---------------------------------------------------------------- QDSprite3D

QDSprite3D* QDSprite3D::create(const std::string& model, eng::Camera* camera) {
    QDSprite3D* s = new QDSprite3D();
    if (!s->initWithModel(model, camera)) {
        s->release();
        return nullptr;
    }
    s->autorelease();
    return s;
}

QDSprite3D* QDSprite3D::create(const std::string& model, const std::string& texture, eng::Camera* camera) {
    QDSprite3D* s = create(model, camera);
    if (s && !texture.empty()) {
        // Applied after the model has loaded, and remembered in _textureFile so that clone can
        // repeat it.
        s->setTexture(texture);
        s->_textureFile = texture;
    }
    return s;
}

bool QDSprite3D::initWithModel(const std::string& model, eng::Camera* camera) {
    setCamera3d(camera);
    if (!initWithFile(model)) return false;
    _modelFile = model;
    const AABB& box = getAABB();
    // The content size is the model's width and height, without depth: a box from (-1, 0) to (1,
    // 3) gives 2 x 3. An empty box leaves the size as it was.
    if (!box.isEmpty()) setContentSize(eng::Size(box.max.x - box.min.x, box.max.y - box.min.y));
    return true;
}

QDSprite3D::~QDSprite3D() {
    if (_camera) _camera->release();
}

void QDSprite3D::setCamera3d(eng::Camera* camera) {
    // Retaining first matters when the same camera is passed again: releasing it first could
    // delete it.
    if (camera) camera->retain();
    if (_camera) _camera->release();
    _camera = camera;
}

void QDSprite3D::setCustomizeTouchAABB(const AABB& box) {
    _customTouchBox = box;
    // A flag of its own, because an empty box is a valid choice too: it makes
    // containsTouchLocation answer false.
    _customTouchBoxSet = true;
}

AABB QDSprite3D::getTouchAABB() const {
    if (_customTouchBoxSet) return _customTouchBox;
    AABB box;
    // Hidden meshes do not count. With none visible the box stays empty and the model cannot be
    // touched.
    for (eng::Mesh3D* m : getMeshes())
        if (m->isVisible()) box.merge(m->getAABB());
    return box;
}

bool QDSprite3D::containsTouchLocation(eng::Touch* touch) {
    if (!touch) return false;
    eng::Camera* camera = _camera;
    // Without a camera of its own the model is tested through the default camera of the running
    // scene; with no scene either, the touch misses.
    if (!camera) {
        eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
        camera = scene ? scene->getDefaultCamera() : nullptr;
    }
    if (!camera) return false;
    AABB box = getTouchAABB();
    if (box.isEmpty()) return false;
    eng::Vec2 view = touch->getLocationInView();
    // Depth 0 is the point under the finger on the near plane and 1 the one on the far plane; the
    // ray runs from the first towards the second.
    Vec3 nearPoint = camera->unproject(view, 0), farPoint = camera->unproject(view, 1);
    eng::Ray ray(nearPoint, farPoint - nearPoint);
    // The touch box is in the model's own space. As an oriented box it turns with the node, where
    // an upright box in world space would grow with the rotation.
    eng::OBB obb(box);
    obb.transform(getNodeToWorldTransform());
    return ray.intersects(obb);
}

// The model's box in the parent's space.
eng::Rect QDSprite3D::boundingBoxInParent() const {
    const AABB& box = getAABB();
    if (box.isEmpty()) return eng::Rect();
    eng::Rect r(box.min.x, box.min.y, box.max.x - box.min.x, box.max.y - box.min.y);
    return eng::rectApply(r, getNodeToParentTransform());
}

eng::Size QDSprite3D::getContentScaleSize() { return boundingBoxInParent().size; }

eng::Rect QDSprite3D::getContentRectInWorld() {
    // The rectangle is already in the parent's space, so the parent's transform is the right one;
    // the node's own would count its position and scale twice. Without a parent the two spaces are
    // the same.
    eng::Mat4 t = getParent() ? getParent()->getNodeToWorldTransform() : eng::Mat4::IDENTITY;
    return eng::rectApply(boundingBoxInParent(), t);
}

eng::Rect QDSprite3D::getContentRectInNode() { return eng::rectApply(getContentRectInWorld(), getWorldToNodeTransform()); }

eng::Action* QDSprite3D::playAnimation(const std::string& file, const std::string& animation, float, float, int,
                                       bool stopOthers) {
    // An empty file name means the animation is looked for in the model's own file, which the
    // overload below relies on.
    const std::string& source = file.empty() ? _modelFile : file;
    eng::Animation3D* a = eng::Animation3D::create(source, animation);
    if (!a) return nullptr;
    // Not reached on this engine: Animation3D::create always fails.
    if (stopOthers) stopAllActions();
    return nullptr;
}

eng::Action* QDSprite3D::playAnimation(float from, float duration, int repeats, bool stopOthers) {
    return playAnimation(std::string(), std::string(), from, duration, repeats, stopOthers);
}

void QDSprite3D::setDebugDrawEnabled(bool on) {
    _debugDraw = on;
    if (on) {
        // Switching on twice keeps the one drawer. As a child it follows the model's transform, so
        // update can give it corners in model space.
        if (!_debugNode) {
            _debugNode = DrawNode3D::create();
            if (_debugNode) addChild(_debugNode);
        }
        scheduleUpdate();
    } else {
        if (_debugNode) removeChild(_debugNode, true);
        _debugNode = nullptr;
        unscheduleUpdate();
    }
}

void QDSprite3D::update(float) {
    if (!_debugDraw || !_debugNode) return;
    AABB b = getTouchAABB();
    // Cleared before the empty check, so the old outline vanishes when the last mesh is hidden.
    _debugNode->clear();
    if (b.isEmpty()) return;
    // The order fits the edge table of drawCube: four corners at max.z, then four at min.z in the
    // opposite sense, so 0 and 7, or 3 and 4, differ only in z.
    Vec3 c[8] = {{b.min.x, b.max.y, b.max.z}, {b.min.x, b.min.y, b.max.z}, {b.max.x, b.min.y, b.max.z},
                 {b.max.x, b.max.y, b.max.z}, {b.max.x, b.max.y, b.min.z}, {b.max.x, b.min.y, b.min.z},
                 {b.min.x, b.min.y, b.min.z}, {b.min.x, b.max.y, b.min.z}};
    _debugNode->drawCube(c, eng::Color4F(0, 1, 0, 1));
}

QDBase* QDSprite3D::clone(bool copyTouch, bool cloneOtherChildren) {
    // The clone loads the model again by file name. It is given no camera, so its touch test falls
    // back on the scene's default one until setCamera3d is called.
    QDSprite3D* c = _textureFile.empty() ? create(_modelFile, nullptr) : create(_modelFile, _textureFile, nullptr);
    if (!c) return nullptr;
    QDBase::copyProperties(this, c, copyTouch);
    c->setOpacity(getOpacity());
    c->setColor(getColor());
    QDBase::cloneSubNodes(this, c, copyTouch, cloneOtherChildren);
    return c;
}

void QDSprite3D::onEnter() {
    doOnEnter();
    eng::Sprite3D::onEnter();
}

void QDSprite3D::onExit() {
    doOnExit();
    eng::Sprite3D::onExit();
}
