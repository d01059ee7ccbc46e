/*
 * Supplies the value types that the geometry, pose and filter code is written in. Rotations are
 * quaternions with w last; PxTransform pairs one with a position, and the matrices hold the same
 * rotation as columns. Products read right to left: in a * b, b is applied first. Operations that
 * rely on unit length do not test for it, so callers normalise or use the isUnit, isValid and
 * isSane checks. Bounds, planes and flag sets follow the same style of plain values without
 * ownership.
 */
#pragma once
// PhysX 3.2 math types: vectors, quaternions, poses and matrices (matrices
// column-major, as the kit stores them), planes, bounds, flag sets and the
// four filter words.
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace physx {

using PxReal = float;
using PxF32 = float;
using PxF64 = double;
using PxU8 = std::uint8_t;
using PxU16 = std::uint16_t;
using PxU32 = std::uint32_t;
using PxI32 = std::int32_t;
using PxU64 = std::uint64_t;

inline bool PxIsFinite(float f) { return std::isfinite(f); }

class PxVec3 {
public:
    // operator[] steps from x to reach the others, so these three must stay together and in this
    // order. Its index must be 0, 1 or 2; it is not checked.
    PxReal x = 0, y = 0, z = 0;

    constexpr PxVec3() = default;
    constexpr explicit PxVec3(PxReal a) : x(a), y(a), z(a) {}
    constexpr PxVec3(PxReal nx, PxReal ny, PxReal nz) : x(nx), y(ny), z(nz) {}

    PxReal& operator[](int i) { return (&x)[i]; }
    const PxReal& operator[](int i) const { return (&x)[i]; }

    constexpr PxVec3 operator-() const { return {-x, -y, -z}; }
    constexpr PxVec3 operator+(const PxVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr PxVec3 operator-(const PxVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr PxVec3 operator*(PxReal f) const { return {x * f, y * f, z * f}; }
    // Multiplies by the reciprocal, so the last bit can differ from a true division. A zero
    // divisor gives infinities or NaN, not an error.
    PxVec3 operator/(PxReal f) const { return *this * (1.0f / f); }
    PxVec3& operator+=(const PxVec3& v) { return *this = *this + v; }
    PxVec3& operator-=(const PxVec3& v) { return *this = *this - v; }
    PxVec3& operator*=(PxReal f) { return *this = *this * f; }
    constexpr bool operator==(const PxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const PxVec3& v) const { return !(*this == v); }

    constexpr PxReal dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr PxVec3 cross(const PxVec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    constexpr PxVec3 multiply(const PxVec3& v) const { return {x * v.x, y * v.y, z * v.z}; }
    constexpr PxReal magnitudeSquared() const { return dot(*this); }
    PxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    // Normalises in place; returns the old length (0 leaves the vector alone).
    PxReal normalize() {
        // The squared length can underflow: a vector of length 1e-30 squares to 1e-60, which is 0
        // in float, so it is left as it is and 0 is returned.
        const PxReal m = magnitude();
        if (m > 0) *this *= 1.0f / m;
        return m;
    }
    PxVec3 getNormalized() const {
        const PxReal m = magnitudeSquared();
        // A zero vector gives zero back, so the result is not always of unit length.
        return m > 0 ? *this * (1.0f / std::sqrt(m)) : PxVec3(0);
    }
    bool isFinite() const { return PxIsFinite(x) && PxIsFinite(y) && PxIsFinite(z); }
    bool isZero() const { return x == 0 && y == 0 && z == 0; }
    // std::fmin and std::fmax pass over a NaN when the other value is a number, so test isFinite
    // first if a NaN matters.
    PxReal minElement() const { return std::fmin(x, std::fmin(y, z)); }
    PxReal maxElement() const { return std::fmax(x, std::fmax(y, z)); }
};
inline constexpr PxVec3 operator*(PxReal f, const PxVec3& v) { return v * f; }

class PxMat33;

class PxQuat {
public:
    // The default is the identity rotation, not all zeros.
    PxReal x = 0, y = 0, z = 0, w = 1;

    constexpr PxQuat() = default;
    constexpr PxQuat(PxReal nx, PxReal ny, PxReal nz, PxReal nw) : x(nx), y(ny), z(nz), w(nw) {}
    // Rotation by angle (radians) about a unit axis.
    PxQuat(PxReal angle, const PxVec3& unitAxis) {
        // Half a turn about x has half angle pi / 2, so sine 1 and cosine 0 give about (1, 0, 0,
        // 0). An axis that is not of unit length gives a quaternion that is not of unit length
        // either.
        const PxReal s = std::sin(angle * 0.5f);
        x = unitAxis.x * s;
        y = unitAxis.y * s;
        z = unitAxis.z * s;
        w = std::cos(angle * 0.5f);
    }
    // The rotation of an orthonormal matrix.
    explicit PxQuat(const PxMat33& m);

    static constexpr PxQuat createIdentity() { return {}; }
    // Compares components, not rotations: q and its negation turn vectors alike but are not equal.
    constexpr bool operator==(const PxQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }

    PxReal magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    PxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    PxReal normalize() {
        const PxReal m = magnitude();
        // A zero quaternion has no direction to keep and stays zero; the caller sees the returned
        // 0.
        if (m > 0) {
            const PxReal s = 1.0f / m;
            x *= s, y *= s, z *= s, w *= s;
        }
        return m;
    }
    PxQuat getNormalized() const {
        PxQuat q = *this;
        q.normalize();
        return q;
    }
    bool isFinite() const { return PxIsFinite(x) && PxIsFinite(y) && PxIsFinite(z) && PxIsFinite(w); }
    // Tight tolerance, for input that should already be normalised. A length of 1.005 fails here
    // but passes isSane, which leaves room for drift from repeated products.
    bool isUnit() const { return isFinite() && std::fabs(magnitude() - 1) < 1e-4f; }
    bool isSane() const { return isFinite() && std::fabs(magnitude() - 1) < 1e-2f; }

    // Equals the inverse only for a unit quaternion; rotateInv and the inverse transforms depend
    // on that.
    constexpr PxQuat getConjugate() const { return {-x, -y, -z, w}; }
    // Rotating by the product is rotating by q first and then by this one, so the order of the
    // operands matters.
    constexpr PxQuat operator*(const PxQuat& q) const {
        return {w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Expands q * v * conjugate(q) for a unit q, with the factor 2 moved into v. Half a turn about
    // z, (0, 0, 1, 0), on (1, 0, 0): vx = 2, w2 = -0.5 and dot2 = 0, giving (-1, 0, 0).
    constexpr PxVec3 rotate(const PxVec3& v) const {
        const PxReal vx = 2 * v.x, vy = 2 * v.y, vz = 2 * v.z;
        const PxReal w2 = w * w - 0.5f;
        const PxReal dot2 = x * vx + y * vy + z * vz;
        return {vx * w2 + (y * vz - z * vy) * w + x * dot2, vy * w2 + (z * vx - x * vz) * w + y * dot2,
                vz * w2 + (x * vy - y * vx) * w + z * dot2};
    }
    constexpr PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
    PxVec3 getBasisVector0() const { return rotate({1, 0, 0}); }
    PxVec3 getBasisVector1() const { return rotate({0, 1, 0}); }
    PxVec3 getBasisVector2() const { return rotate({0, 0, 1}); }
};

class PxTransform {
public:
    // Stored rotation first, though the constructor takes the position first.
    PxQuat q;
    PxVec3 p;

    constexpr PxTransform() = default;
    constexpr explicit PxTransform(const PxVec3& position) : p(position) {}
    constexpr explicit PxTransform(const PxQuat& orientation) : q(orientation) {}
    constexpr PxTransform(const PxVec3& position, const PxQuat& orientation) : q(orientation), p(position) {}
    static constexpr PxTransform createIdentity() { return {}; }

    constexpr PxTransform operator*(const PxTransform& t) const { return transform(t); }
    // Takes a pose given in this frame to the outer frame: its position is turned and then
    // shifted, and its rotation is applied before this one.
    constexpr PxTransform transform(const PxTransform& t) const { return {q.rotate(t.p) + p, q * t.q}; }
    constexpr PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    // Undoes transform in reverse order, shift first and then rotation. With p = (1, 0, 0) and
    // half a turn about z, the point (1, 0, 0) maps to the origin; back again, (-1, 0, 0) is
    // turned to (1, 0, 0).
    constexpr PxVec3 transformInv(const PxVec3& v) const { return q.rotateInv(v - p); }
    constexpr PxVec3 rotate(const PxVec3& v) const { return q.rotate(v); }
    constexpr PxVec3 rotateInv(const PxVec3& v) const { return q.rotateInv(v); }
    // The position is turned as well as negated, because the inverse rotates before it shifts.
    constexpr PxTransform getInverse() const { return {q.rotateInv(-p), q.getConjugate()}; }
    // Expresses t relative to this pose, the same as getInverse() * t but with the positions
    // subtracted before rotating.
    constexpr PxTransform transformInv(const PxTransform& t) const {
        const PxQuat qi = q.getConjugate();
        return {qi.rotate(t.p - p), qi * t.q};
    }
    bool isFinite() const { return p.isFinite() && q.isFinite(); }
    bool isValid() const { return p.isFinite() && q.isUnit(); }
    bool isSane() const { return p.isFinite() && q.isSane(); }
    PxTransform getNormalized() const { return {p, q.getNormalized()}; }
};

class PxMat33 {
public:
    // Each column is the image of one axis. operator[] steps from column0, so the three must stay
    // together and in order.
    PxVec3 column0{1, 0, 0}, column1{0, 1, 0}, column2{0, 0, 1};

    constexpr PxMat33() = default;
    constexpr PxMat33(const PxVec3& c0, const PxVec3& c1, const PxVec3& c2) : column0(c0), column1(c1), column2(c2) {}
    explicit PxMat33(const PxQuat& q);
    static constexpr PxMat33 createIdentity() { return {}; }
    static constexpr PxMat33 createDiagonal(const PxVec3& d) { return {{d.x, 0, 0}, {0, d.y, 0}, {0, 0, d.z}}; }

    PxVec3& operator[](int i) { return (&column0)[i]; }
    const PxVec3& operator[](int i) const { return (&column0)[i]; }
    // Element (row, column).
    PxReal operator()(int row, int col) const { return (*this)[col][row]; }
    constexpr PxVec3 transform(const PxVec3& v) const { return column0 * v.x + column1 * v.y + column2 * v.z; }
    constexpr PxVec3 operator*(const PxVec3& v) const { return transform(v); }
    // Multiplies by the transpose without building it; for a rotation matrix that is the inverse
    // rotation.
    constexpr PxVec3 transformTranspose(const PxVec3& v) const {
        return {column0.dot(v), column1.dot(v), column2.dot(v)};
    }
    // Each column of the product is this matrix applied to the same column of m, so m acts first.
    constexpr PxMat33 operator*(const PxMat33& m) const {
        return {transform(m.column0), transform(m.column1), transform(m.column2)};
    }
    constexpr PxMat33 getTranspose() const {
        return {
            {column0.x, column1.x, column2.x}, {column0.y, column1.y, column2.y}, {column0.z, column1.z, column2.z}};
    }
    bool isFinite() const { return column0.isFinite() && column1.isFinite() && column2.isFinite(); }
};

class PxMat44 {
public:
    PxVec3 column0{1, 0, 0}, column1{0, 1, 0}, column2{0, 0, 1}, column3{0, 0, 0};
    // Kept after the columns, not inside them, so the object is not a packed array of four
    // 4-element columns. transform and toTransform do not read these.
    PxReal w0 = 0, w1 = 0, w2 = 0, w3 = 1;  // the fourth row

    PxMat44() = default;
    explicit PxMat44(const PxTransform& t);
    PxMat44(const PxMat33& r, const PxVec3& position)
        : column0(r.column0), column1(r.column1), column2(r.column2), column3(position) {}
    PxVec3 getPosition() const { return column3; }
    PxMat33 getBasis() const { return {column0, column1, column2}; }
    // Treats v as a point: the position is added after the basis is applied. For a direction, use
    // getBasis().transform.
    PxVec3 transform(const PxVec3& v) const { return getBasis().transform(v) + column3; }
    // The rigid part as a pose (the basis must be a rotation).
    PxTransform toTransform() const { return {column3, PxQuat(getBasis())}; }
};

// n.dot(x) + d = 0.
class PxPlane {
public:
    // Need not be of unit length, but distance, project and pointInPlane give true results only
    // when it is; call normalize first.
    PxVec3 n{1, 0, 0};
    PxReal d = 0;

    PxPlane() = default;
    PxPlane(PxReal nx, PxReal ny, PxReal nz, PxReal distance) : n(nx, ny, nz), d(distance) {}
    PxPlane(const PxVec3& normal, PxReal distance) : n(normal), d(distance) {}
    // Told apart from the normal-and-distance constructor by the type of the second argument.
    // Point (0, 2, 0) with normal (0, 1, 0) gives d = -2.
    PxPlane(const PxVec3& point, const PxVec3& normal) : n(normal), d(-point.dot(normal)) {}
    // Signed: positive on the side the normal points to, negative behind it.
    PxReal distance(const PxVec3& p) const { return p.dot(n) + d; }
    // The tolerance is absolute, so far from the origin float rounding alone can exceed it.
    bool contains(const PxVec3& p) const { return std::fabs(distance(p)) < 1e-7f; }
    PxVec3 project(const PxVec3& p) const { return p - n * distance(p); }
    PxVec3 pointInPlane() const { return -n * d; }
    void normalize() {
        const PxReal m = n.magnitude();
        // d is scaled along with n so the plane stays the same: n = (0, 2, 0), d = -4 becomes (0,
        // 1, 0), -2, both y = 2. A zero normal is left alone.
        if (m > 0) n *= 1.0f / m, d /= m;
    }
};

class PxBounds3 {
public:
    // Both default to zero, which is the single point at the origin and not an empty box; begin
    // with empty() before calling include.
    PxVec3 minimum, maximum;

    PxBounds3() = default;
    PxBounds3(const PxVec3& lo, const PxVec3& hi) : minimum(lo), maximum(hi) {}
    // The minimum lies above the maximum, so the first include replaces both: after (1, 2, 3) they
    // are both (1, 2, 3).
    static PxBounds3 empty() { return {PxVec3(1e30f), PxVec3(-1e30f)}; }
    // Looks at x alone, which is enough for boxes made by empty() and include; a box inverted only
    // in y or z is not noticed.
    bool isEmpty() const { return minimum.x > maximum.x; }
    void include(const PxVec3& v) {
        // A NaN coordinate leaves the bound on that axis as it was, since std::fmin and std::fmax
        // prefer the number.
        minimum = {std::fmin(minimum.x, v.x), std::fmin(minimum.y, v.y), std::fmin(minimum.z, v.z)};
        maximum = {std::fmax(maximum.x, v.x), std::fmax(maximum.y, v.y), std::fmax(maximum.z, v.z)};
    }
    PxVec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    // Half the size, as for a box geometry's half extents. For empty() bounds it is negative,
    // -1e30 on each axis.
    PxVec3 getExtents() const { return (maximum - minimum) * 0.5f; }
    bool contains(const PxVec3& v) const {
        return v.x >= minimum.x && v.x <= maximum.x && v.y >= minimum.y && v.y <= maximum.y && v.z >= minimum.z &&
               v.z <= maximum.z;
    }
    bool intersects(const PxBounds3& b) const {
        // Boxes are apart when some axis separates them. The comparisons are strict, so touching
        // counts: 0 to 1 and 1 to 2 intersect.
        return !(b.minimum.x > maximum.x || minimum.x > b.maximum.x || b.minimum.y > maximum.y ||
                 minimum.y > b.maximum.y || b.minimum.z > maximum.z || minimum.z > b.maximum.z);
    }
};

// A set of bits of the enumeration E, stored in S.
template <class E, class S>
class PxFlags {
public:
    constexpr PxFlags() = default;
    constexpr PxFlags(E e) : m_bits(static_cast<S>(e)) {}
    // Explicit, so a raw number does not turn into a flag set unnoticed.
    constexpr explicit PxFlags(S bits) : m_bits(bits) {}

    // True only when every bit of e is present: bits 1 do not satisfy a value of 3. A zero value
    // is always set.
    constexpr bool isSet(E e) const { return (m_bits & static_cast<S>(e)) == static_cast<S>(e); }
    // Replaces the whole set with e; use raise to add a flag and keep the others.
    constexpr PxFlags& set(E e) { return m_bits = static_cast<S>(e), *this; }
    // The casts bring the result of ~, which is computed as an int for small S, back to S.
    // Clearing 1 from 3 leaves 2.
    constexpr PxFlags& clear(E e) { return m_bits &= static_cast<S>(~static_cast<S>(e)), *this; }
    constexpr PxFlags& raise(E e) { return m_bits |= static_cast<S>(e), *this; }

    constexpr PxFlags operator|(PxFlags f) const { return PxFlags(static_cast<S>(m_bits | f.m_bits)); }
    constexpr PxFlags operator|(E e) const { return *this | PxFlags(e); }
    constexpr PxFlags& operator|=(PxFlags f) { return m_bits |= f.m_bits, *this; }
    constexpr PxFlags& operator|=(E e) { return *this |= PxFlags(e); }
    constexpr PxFlags operator&(PxFlags f) const { return PxFlags(static_cast<S>(m_bits & f.m_bits)); }
    constexpr PxFlags operator&(E e) const { return *this & PxFlags(e); }
    constexpr PxFlags& operator&=(PxFlags f) { return m_bits &= f.m_bits, *this; }
    // Flips all the bits of S, including those no flag uses: for PxU8, ~1 is 254. It is meant for
    // masking with &, not for testing as a set.
    constexpr PxFlags operator~() const { return PxFlags(static_cast<S>(~m_bits)); }
    constexpr bool operator==(PxFlags f) const { return m_bits == f.m_bits; }
    constexpr bool operator==(E e) const { return m_bits == static_cast<S>(e); }
    constexpr explicit operator bool() const { return m_bits != 0; }
    constexpr explicit operator S() const { return m_bits; }

private:
    S m_bits = 0;
};

// Flags of one enumeration combine into its flag set: eA | eB.
#define PX_FLAGS_OPERATORS(E, S)                                                              \
    inline constexpr ::physx::PxFlags<E, S> operator|(E a, E b) {                             \
        return ::physx::PxFlags<E, S>(static_cast<S>(static_cast<S>(a) | static_cast<S>(b))); \
    }                                                                                         \
    inline constexpr ::physx::PxFlags<E, S> operator&(E a, E b) {                             \
        return ::physx::PxFlags<E, S>(static_cast<S>(static_cast<S>(a) & static_cast<S>(b))); \
    }                                                                                         \
    inline constexpr ::physx::PxFlags<E, S> operator~(E a) { return ~::physx::PxFlags<E, S>(a); }

// Four plain words compared and stored as they are; no meaning is given to their bits here.
struct PxFilterData {
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;

    constexpr PxFilterData() = default;
    constexpr PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    constexpr bool operator==(const PxFilterData& o) const {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
    constexpr bool isZero() const { return !(word0 | word1 | word2 | word3); }
    void setToDefault() { *this = PxFilterData(); }
};

// The shortest rotation that turns unit vector `from` into unit vector `target`.
PxQuat PxShortestRotation(const PxVec3& from, const PxVec3& target);

// A plane geometry's pose: the plane's normal becomes the pose's x axis.
PxTransform PxTransformFromPlaneEquation(const PxPlane& plane);
// The inverse of PxTransformFromPlaneEquation: position (0, 2, 0) with its x axis turned to (0, 1,
// 0) gives d = -2. The normal is of unit length only if the pose's quaternion is.
PxPlane PxPlaneEquationFromTransform(const PxTransform& pose);

}  // namespace physx
