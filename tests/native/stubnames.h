/*
 * stubnames.h --
 *
 *	The names of the public and internal stub tables' entries in table
 *	order, as the documented layout lists them, for the native tests that
 *	read the tables back.
 */

#ifndef VESK_TEST_STUBNAMES_H
#define VESK_TEST_STUBNAMES_H

static const char *const publicStubNames[24] = {
    "Tcl_CopyObjectInstance", "Tcl_GetClassAsObject",
    "Tcl_GetObjectAsClass", "Tcl_GetObjectCommand",
    "Tcl_GetObjectFromObj", "Tcl_GetObjectNamespace",
    "Tcl_MethodDeclarerClass", "Tcl_MethodDeclarerObject",
    "Tcl_MethodIsPublic", "Tcl_MethodIsType", "Tcl_MethodName",
    "Tcl_NewMethod", "Tcl_NewClassMethod", "Tcl_NewObjectInstance",
    "Tcl_ObjectDeleted", "Tcl_ObjectContextIsFiltering",
    "Tcl_ObjectContextMethod", "Tcl_ObjectContextObject",
    "Tcl_ObjectContextSkippedArgs", "Tcl_ClassGetMetadata",
    "Tcl_ClassSetMetadata", "Tcl_ObjectGetMetadata",
    "Tcl_ObjectSetMetadata", "Tcl_ObjectContextInvokeNext",
};

static const char *const internalStubNames[7] = {
    "VeskGetDefineCmdContext", "VeskMakeProcObjectMethod",
    "VeskMakeProcClassMethod", "VeskNewProcMethod",
    "VeskNewProcClassMethod", "VeskObjectCmdCore", "VeskIsReachable",
};

#endif
