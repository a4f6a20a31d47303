/*
 * stubs.cpp --
 *
 *	The public and internal stub tables, the extension table, and the
 *	record that points to them, handed to Tcl as the client data of the
 *	package "Vesk": the two table pointers first, exactly as a client of
 *	the two-table layout reads them, then the extension table's. All of it
 *	is constant data shared by every interpreter; -Bsymbolic makes the
 *	entries this library's own definitions even where another loaded
 *	library exports functions of the same names.
 */

#include "veskPrivate.h"

static const VeskStubs publicStubTable = {
    {TCL_STUB_MAGIC, VESK_STUBS_EPOCH, VESK_STUBS_REVISION, NULL},
    Tcl_CopyObjectInstance,
    Tcl_GetClassAsObject,
    Tcl_GetObjectAsClass,
    Tcl_GetObjectCommand,
    Tcl_GetObjectFromObj,
    Tcl_GetObjectNamespace,
    Tcl_MethodDeclarerClass,
    Tcl_MethodDeclarerObject,
    Tcl_MethodIsPublic,
    Tcl_MethodIsType,
    Tcl_MethodName,
    Tcl_NewMethod,
    Tcl_NewClassMethod,
    Tcl_NewObjectInstance,
    Tcl_ObjectDeleted,
    Tcl_ObjectContextIsFiltering,
    Tcl_ObjectContextMethod,
    Tcl_ObjectContextObject,
    Tcl_ObjectContextSkippedArgs,
    Tcl_ClassGetMetadata,
    Tcl_ClassSetMetadata,
    Tcl_ObjectGetMetadata,
    Tcl_ObjectSetMetadata,
    Tcl_ObjectContextInvokeNext,
};

static const VeskIntStubs internalStubTable = {
    {TCL_STUB_MAGIC, VESK_STUBS_EPOCH, VESK_STUBS_REVISION, NULL},
    VeskGetDefineCmdContext,
    VeskMakeProcObjectMethod,
    VeskMakeProcClassMethod,
    VeskNewProcMethod,
    VeskNewProcClassMethod,
    VeskObjectCmdCore,
    VeskIsReachable,
    NULL,
};

static const VeskExtStubs extensionStubTable = {
    {TCL_STUB_MAGIC, VESK_EXT_STUBS_EPOCH, VESK_EXT_STUBS_REVISION, NULL},
    VeskGetObjectState,
    VeskObjectMixins,
    VeskClassSuperclasses,
    VeskClassMixins,
    VeskSetClassConstructHook,
    VeskDescribeCallChain,
    VeskSetMethodTypeNRProc,
    VeskCallToCompletion,
};

static const VeskExtStubRecord stubRecord = {
    {&publicStubTable, &internalStubTable}, &extensionStubTable
};

/*
 * A client of the two-table layout reads the record as a VeskStubRecord:
 * the two pointers must be where that layout has them.
 */

static_assert(offsetof(VeskExtStubRecord, specified) == 0
	&& offsetof(VeskExtStubRecord, extStubs) == sizeof(VeskStubRecord),
	"the extension table's pointer follows the two specified ones");
static_assert(sizeof(VeskStubRecord) == 2 * sizeof(void *),
	"the specified record is two pointers");

const VeskExtStubRecord *const veskStubRecordPtr = &stubRecord;
