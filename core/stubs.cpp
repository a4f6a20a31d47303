/*
 * stubs.cpp --
 *
 *	The public and internal stub tables and the record that points to
 *	both, handed to Tcl as the client data of the package "Vesk". All three
 *	are constant data shared by every interpreter; -Bsymbolic makes their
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
    VeskSetConstructHook,
    NULL,
};

static const VeskStubRecord stubRecord = {
    &publicStubTable, &internalStubTable
};

const VeskStubRecord *const veskStubRecordPtr = &stubRecord;
