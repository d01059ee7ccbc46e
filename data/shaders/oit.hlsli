// The fragment lists' node, the per-pixel index and the node budget, as the
// glass's collection, the allocation and the composites share them. A
// pixel's nodes are a range: the allocation gives each pixel its layer
// count's worth and writes where the range starts into "OitIndex"; each
// collected fragment then takes the index's next node, so after the
// collection it holds where the range ends.
struct OitNode {
    uint redGreen;    // two halves
    uint blueAlpha;   // two halves; straight, not premultiplied
    float depth;      // reversed: larger is nearer
};

// A pixel whose fragments did not fit in the node buffer (or whose layers
// the count could not hold) draws without them: collection skips it.
static const uint kOitNoRange = 0x80000000u;
// The layers one pixel counts at most ("OitLayers" is 8-bit).
static const uint kOitMaxLayers = 255;

uint OitLayerCount(float counted) { return uint(counted * 255.0 + 0.5); }

OitNode OitPack(float4 colour, float depth) {
    OitNode n;
    n.redGreen = f32tof16(colour.r) | (f32tof16(colour.g) << 16);
    n.blueAlpha = f32tof16(colour.b) | (f32tof16(colour.a) << 16);
    n.depth = depth;
    return n;
}

float4 OitUnpack(OitNode n) {
    return float4(f16tof32(n.redGreen), f16tof32(n.redGreen >> 16), f16tof32(n.blueAlpha), f16tof32(n.blueAlpha >> 16));
}

// The nodes nearest the viewer a pixel blends: further ones are dropped.
static const uint kOitBlended = 8;

struct OitResolved {
    float3 colour;        // premultiplied, over black
    float transmittance;  // what of the scene shows through
};

// Name(end, layers, budget): a pixel's range of the node buffer nodes,
// gathered nearest first (an insertion), blended far to near. Nodes past
// the budget are never read.
#define OIT_RESOLVE(Name, nodes)                                                 \
    OitResolved Name(uint end, uint layers, uint budget) {                       \
        OitResolved r;                                                           \
        r.colour = 0;                                                            \
        r.transmittance = 1;                                                     \
        if ((end & kOitNoRange) || layers == 0 || end < layers) return r;        \
        float4 colour[kOitBlended];                                              \
        float depth[kOitBlended];                                                \
        uint kept = 0;                                                           \
        const uint last = min(end, budget);                                      \
        for (uint at = end - layers; at < last; ++at) {                          \
            const OitNode n = nodes[at];                                         \
            if (kept == kOitBlended && n.depth <= depth[kOitBlended - 1]) continue; \
            uint slot = kept < kOitBlended ? kept++ : kOitBlended - 1;           \
            while (slot > 0 && depth[slot - 1] < n.depth) {                      \
                depth[slot] = depth[slot - 1];                                   \
                colour[slot] = colour[slot - 1];                                 \
                --slot;                                                          \
            }                                                                    \
            depth[slot] = n.depth;                                               \
            colour[slot] = OitUnpack(n);                                         \
        }                                                                        \
        for (uint k = kept; k > 0; --k) {                                        \
            r.colour = lerp(r.colour, colour[k - 1].rgb, colour[k - 1].a);       \
            r.transmittance *= 1 - colour[k - 1].a;                              \
        }                                                                        \
        return r;                                                                \
    }
