#pragma once
// Every line and assertion text of the bit streams and diffs, in one place.

// WARN, channel "Replication": a value written does not fit its declared
// bit count or range (and is written clamped), or a value read lies outside
// its declared range (the stream is flagged).
#define tqREPLICATION_CHANNEL "Replication"
#define tqREPLICATION_TEXT_BIT_LIMIT "Member %s (%llX - %d bit%s) out of declared replication bit limit %d"
#define tqREPLICATION_TEXT_FLOAT_RANGE "Member %s (%f) out of declared replication range [%f, %f]"
#define tqREPLICATION_TEXT_INT_RANGE "Member %s (%d) out of declared replication range [%d, %d]"

// Assertions: broken descriptors and misuse.
#define tqREPLICATION_TEXT_FLOAT_MEMBER \
    "(size == 4 && primitive == DataBinding::Float)|| (size % 4 == 0 && primitive == DataBinding::Structure)"
#define tqREPLICATION_TEXT_TODO "false && \"todo\""
#define tqREPLICATION_TEXT_FITS "(data & maxValue) == data"
#define tqREPLICATION_TEXT_NUM_BITS "numBits <= 64"
#define tqREPLICATION_TEXT_MEMBER_FITS "d.offset + d.size <= type.size"
#define tqREPLICATION_TEXT_EMPTY "empty?"
#define tqREPLICATION_TEXT_NO_HEADER "VarArray without header"
#define tqREPLICATION_TEXT_PREV_HEADER "prev.format.isVarArrayHeader"
#define tqREPLICATION_TEXT_BAD_HEADER "bad var array header"
#define tqREPLICATION_TEXT_COUNTS_KNOWN "varArrayHeaderA >= 0 && varArrayHeaderB >= 0"
#define tqREPLICATION_TEXT_D_TYPE "d.type"
// Image routines, diff routines and validation name the same faults apart.
#define tqREPLICATION_TEXT_SUB_OBJECT "Bad sub-object"
#define tqREPLICATION_TEXT_CUSTOM "Bad custom"
#define tqREPLICATION_TEXT_DIFF_SUB_OBJECT "bad sub-object"
#define tqREPLICATION_TEXT_DIFF_CUSTOM "bad custom"
#define tqREPLICATION_TEXT_VALIDATE_SUB_OBJECT "bad sub object"
#define tqREPLICATION_TEXT_DEFAULT_IMAGE "the default image fits its buffer"
