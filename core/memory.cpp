/*
 * memory.cpp --
 *
 *	The allocator of the checking builds (VESK_SYSTEM_ALLOC): the C
 *	library's malloc behind a small header that records the kind of each
 *	block, live counts per kind of record, and the test-only command
 *	::ka::Test::liveRecords that reports them. The normal build uses Tcl's
 *	allocator directly and compiles nothing of this file.
 */

#include "veskPrivate.h"

#ifdef VESK_SYSTEM_ALLOC
#include <atomic>
#include <stdlib.h>

/*
 * The header keeps the payload aligned as malloc's own blocks are.
 */

typedef union BlockHeader {
    VeskRecordKind kind;
    max_align_t align;
} BlockHeader;

/*
 * Counts are process-wide: interpreters in several threads allocate at once.
 */

static std::atomic<long> liveCounts[VESK_KIND_COUNT];

static const char *const kindNames[VESK_KIND_COUNT] = {
    NULL, "Foundation", "Object", "Class", "Method", "CallChain",
    "ProcMethod", "ForwardData"
};

void *
VeskCountedAlloc(size_t size, VeskRecordKind kind)
{
    BlockHeader *headerPtr = (BlockHeader *) malloc(sizeof(BlockHeader) + size);

    if (headerPtr == NULL) {
	Tcl_Panic("unable to alloc %lu bytes", (unsigned long) size);
    }
    headerPtr->kind = kind;
    liveCounts[kind]++;
    return headerPtr + 1;
}

void *
VeskCountedRealloc(void *blockPtr, size_t size)
{
    if (blockPtr == NULL) {
	return VeskCountedAlloc(size, VESK_KIND_NONE);
    }
    BlockHeader *headerPtr = (BlockHeader *) realloc(
	    (BlockHeader *) blockPtr - 1, sizeof(BlockHeader) + size);

    if (headerPtr == NULL) {
	Tcl_Panic("unable to realloc %lu bytes", (unsigned long) size);
    }
    return headerPtr + 1;
}

void
VeskCountedFree(void *blockPtr)
{
    if (blockPtr == NULL) {
	return;
    }
    BlockHeader *headerPtr = (BlockHeader *) blockPtr - 1;

    liveCounts[headerPtr->kind]--;
    free(headerPtr);
}

/*
 * ::ka::Test::liveRecords: a dictionary of the number of live records of
 * each kind in the process.
 */

static int
LiveRecordsCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, NULL);
	return TCL_ERROR;
    }
    Tcl_Obj *resultObj = Tcl_NewObj();

    for (int kind = VESK_KIND_NONE + 1; kind < VESK_KIND_COUNT; kind++) {
	Tcl_ListObjAppendElement(NULL, resultObj,
		Tcl_NewStringObj(kindNames[kind], -1));
	Tcl_ListObjAppendElement(NULL, resultObj,
		Tcl_NewLongObj(liveCounts[kind].load()));
    }
    Tcl_SetObjResult(interp, resultObj);
    return TCL_OK;
}

void
VeskCreateRecordCountCmd(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "::ka::Test::liveRecords", LiveRecordsCmd,
	    NULL, NULL);
}

#endif /* VESK_SYSTEM_ALLOC */
