/*
 * vesk.h --
 *
 *	Public interface of the Vesk object system: the opaque handles, the
 *	two records that clients fill in (MethodType and MetadataType), the
 *	exported functions and the layout of the stub tables handed out as
 *	the client data of the package "Vesk".
 *
 *	A client extension either links against the exported names or, the
 *	usual way, defines USE_VESK_STUBS, links the client stub library
 *	(libveskstub) and calls Vesk_InitStubs once per interpreter; every
 *	exported name then goes through the public stub table.
 */

#ifndef VESK_H
#define VESK_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VESK_VERSION "0.1"
#define VESK_PATCHLEVEL "0.1"

#if defined(BUILD_vesk)
#   define VESK_EXTERN extern __attribute__((visibility("default")))
#else
#   define VESK_EXTERN extern
#endif

/*
 * Opaque handles. An ObjectContext designates the running call chain; it
 * is not a record of its own.
 */

typedef struct Object Object;
typedef struct Class Class;
typedef struct Method Method;
typedef struct CallChain ObjectContext;

/*
 * Method types. callProc receives every word of the call; the first
 * Tcl_ObjectContextSkippedArgs(context) of them are not the method's own
 * arguments.
 */

typedef int (VeskMethodCallProc)(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv);
typedef void (VeskMethodDeleteProc)(ClientData clientData);
typedef int (VeskMethodCloneProc)(ClientData oldClientData,
	ClientData *newClientData);

typedef struct MethodType {
    int version;
    const char *name;
    VeskMethodCallProc *callProc;
    VeskMethodDeleteProc *deleteProc;
    VeskMethodCloneProc *cloneProc;
} MethodType;

#define METHOD_PUBLIC	0x1
#define METHOD_PRIVATE	0x2

/*
 * Metadata types: a client's kind of data attached to objects and classes,
 * keyed by the address of its MetadataType.
 */

typedef void (VeskMetadataDeleteProc)(ClientData value);
typedef ClientData (VeskMetadataCloneProc)(ClientData value);

typedef struct MetadataType {
    int version;
    const char *name;
    VeskMetadataDeleteProc *deleteProc;
    VeskMetadataCloneProc *cloneProc;
} MetadataType;

/*
 * The exported functions, by family.
 */

VESK_EXTERN int		Vesk_Init(Tcl_Interp *interp);
VESK_EXTERN int		Vesk_SafeInit(Tcl_Interp *interp);

VESK_EXTERN Object *	Tcl_NewObjectInstance(Tcl_Interp *interp,
			    Class *clsPtr, const char *name,
			    const char *nsName, int objc,
			    Tcl_Obj *const *objv, int skip);
VESK_EXTERN Object *	Tcl_CopyObjectInstance(Tcl_Interp *interp,
			    Object *sourceObject, const char *targetName,
			    const char *targetNamespaceName);
VESK_EXTERN Object *	Tcl_GetObjectFromObj(Tcl_Interp *interp,
			    Tcl_Obj *objPtr);
VESK_EXTERN Tcl_Command	Tcl_GetObjectCommand(Object *oPtr);
VESK_EXTERN Tcl_Namespace *Tcl_GetObjectNamespace(Object *oPtr);
VESK_EXTERN Class *	Tcl_GetObjectAsClass(Object *oPtr);
VESK_EXTERN Object *	Tcl_GetClassAsObject(Class *clsPtr);
VESK_EXTERN int		Tcl_ObjectDeleted(Object *oPtr);

VESK_EXTERN Method *	Tcl_NewMethod(Tcl_Interp *interp, Object *oPtr,
			    Tcl_Obj *nameObj, int isPublic,
			    const MethodType *typePtr, ClientData clientData);
VESK_EXTERN Method *	Tcl_NewClassMethod(Tcl_Interp *interp,
			    Class *clsPtr, Tcl_Obj *nameObj, int isPublic,
			    const MethodType *typePtr, ClientData clientData);
VESK_EXTERN Class *	Tcl_MethodDeclarerClass(Method *mPtr);
VESK_EXTERN Object *	Tcl_MethodDeclarerObject(Method *mPtr);
VESK_EXTERN int		Tcl_MethodIsPublic(Method *mPtr);
VESK_EXTERN int		Tcl_MethodIsType(Method *mPtr,
			    const MethodType *typePtr,
			    ClientData *clientDataPtr);
VESK_EXTERN Tcl_Obj *	Tcl_MethodName(Method *mPtr);

VESK_EXTERN int		Tcl_ObjectContextInvokeNext(Tcl_Interp *interp,
			    ObjectContext *context, int objc,
			    Tcl_Obj *const *objv, int skip);
VESK_EXTERN int		Tcl_ObjectContextIsFiltering(ObjectContext *context);
VESK_EXTERN Method *	Tcl_ObjectContextMethod(ObjectContext *context);
VESK_EXTERN Object *	Tcl_ObjectContextObject(ObjectContext *context);
VESK_EXTERN int		Tcl_ObjectContextSkippedArgs(ObjectContext *context);

VESK_EXTERN ClientData	Tcl_ClassGetMetadata(Class *clsPtr,
			    const MetadataType *typePtr);
VESK_EXTERN void	Tcl_ClassSetMetadata(Class *clsPtr,
			    const MetadataType *typePtr, ClientData value);
VESK_EXTERN ClientData	Tcl_ObjectGetMetadata(Object *oPtr,
			    const MetadataType *typePtr);
VESK_EXTERN void	Tcl_ObjectSetMetadata(Object *oPtr,
			    const MetadataType *typePtr, ClientData value);

/*
 * The stub tables. Both begin with the same header; the function pointers
 * follow in a fixed order that clients compiled against any revision of
 * this header rely on, so entries are only ever appended.
 */

#define VESK_STUBS_EPOCH	0
#define VESK_STUBS_REVISION	31

typedef struct VeskStubHeader {
    int magic;			/* TCL_STUB_MAGIC */
    int epoch;			/* VESK_STUBS_EPOCH */
    int revision;		/* VESK_STUBS_REVISION */
    const void *hooks;		/* Always NULL. */
} VeskStubHeader;

typedef struct VeskStubs {
    VeskStubHeader header;
    Object *(*tcl_CopyObjectInstance)(Tcl_Interp *interp,
	    Object *sourceObject, const char *targetName,
	    const char *targetNamespaceName);			/* 1 */
    Object *(*tcl_GetClassAsObject)(Class *clsPtr);		/* 2 */
    Class *(*tcl_GetObjectAsClass)(Object *oPtr);		/* 3 */
    Tcl_Command (*tcl_GetObjectCommand)(Object *oPtr);		/* 4 */
    Object *(*tcl_GetObjectFromObj)(Tcl_Interp *interp,
	    Tcl_Obj *objPtr);					/* 5 */
    Tcl_Namespace *(*tcl_GetObjectNamespace)(Object *oPtr);	/* 6 */
    Class *(*tcl_MethodDeclarerClass)(Method *mPtr);		/* 7 */
    Object *(*tcl_MethodDeclarerObject)(Method *mPtr);		/* 8 */
    int (*tcl_MethodIsPublic)(Method *mPtr);			/* 9 */
    int (*tcl_MethodIsType)(Method *mPtr, const MethodType *typePtr,
	    ClientData *clientDataPtr);				/* 10 */
    Tcl_Obj *(*tcl_MethodName)(Method *mPtr);			/* 11 */
    Method *(*tcl_NewMethod)(Tcl_Interp *interp, Object *oPtr,
	    Tcl_Obj *nameObj, int isPublic, const MethodType *typePtr,
	    ClientData clientData);				/* 12 */
    Method *(*tcl_NewClassMethod)(Tcl_Interp *interp, Class *clsPtr,
	    Tcl_Obj *nameObj, int isPublic, const MethodType *typePtr,
	    ClientData clientData);				/* 13 */
    Object *(*tcl_NewObjectInstance)(Tcl_Interp *interp, Class *clsPtr,
	    const char *name, const char *nsName, int objc,
	    Tcl_Obj *const *objv, int skip);			/* 14 */
    int (*tcl_ObjectDeleted)(Object *oPtr);			/* 15 */
    int (*tcl_ObjectContextIsFiltering)(ObjectContext *context); /* 16 */
    Method *(*tcl_ObjectContextMethod)(ObjectContext *context);	/* 17 */
    Object *(*tcl_ObjectContextObject)(ObjectContext *context);	/* 18 */
    int (*tcl_ObjectContextSkippedArgs)(ObjectContext *context); /* 19 */
    ClientData (*tcl_ClassGetMetadata)(Class *clsPtr,
	    const MetadataType *typePtr);			/* 20 */
    void (*tcl_ClassSetMetadata)(Class *clsPtr,
	    const MetadataType *typePtr, ClientData value);	/* 21 */
    ClientData (*tcl_ObjectGetMetadata)(Object *oPtr,
	    const MetadataType *typePtr);			/* 22 */
    void (*tcl_ObjectSetMetadata)(Object *oPtr,
	    const MetadataType *typePtr, ClientData value);	/* 23 */
    int (*tcl_ObjectContextInvokeNext)(Tcl_Interp *interp,
	    ObjectContext *context, int objc, Tcl_Obj *const *objv,
	    int skip);						/* 24 */
} VeskStubs;

struct VeskIntStubs;

/*
 * The client data of the package "Vesk": the two tables.
 */

typedef struct VeskStubRecord {
    const VeskStubs *stubs;
    const struct VeskIntStubs *intStubs;
} VeskStubRecord;

/*
 * Client side, in the stub library: requires the package (as
 * Tcl_PkgRequireEx does), checks both tables and sets veskStubsPtr and
 * veskIntStubsPtr. Returns the version provided, or NULL with a message in
 * the interpreter result.
 */

extern const char *	Vesk_InitStubs(Tcl_Interp *interp,
			    const char *version, int exact);
extern const VeskStubs *veskStubsPtr;

#ifdef __cplusplus
}
#endif

#if defined(USE_VESK_STUBS)

/*
 * A client compiled with USE_VESK_STUBS calls every exported function
 * through the public table; it needs no link-time binding to the library.
 */

#define Tcl_CopyObjectInstance	(veskStubsPtr->tcl_CopyObjectInstance)
#define Tcl_GetClassAsObject	(veskStubsPtr->tcl_GetClassAsObject)
#define Tcl_GetObjectAsClass	(veskStubsPtr->tcl_GetObjectAsClass)
#define Tcl_GetObjectCommand	(veskStubsPtr->tcl_GetObjectCommand)
#define Tcl_GetObjectFromObj	(veskStubsPtr->tcl_GetObjectFromObj)
#define Tcl_GetObjectNamespace	(veskStubsPtr->tcl_GetObjectNamespace)
#define Tcl_MethodDeclarerClass	(veskStubsPtr->tcl_MethodDeclarerClass)
#define Tcl_MethodDeclarerObject (veskStubsPtr->tcl_MethodDeclarerObject)
#define Tcl_MethodIsPublic	(veskStubsPtr->tcl_MethodIsPublic)
#define Tcl_MethodIsType	(veskStubsPtr->tcl_MethodIsType)
#define Tcl_MethodName		(veskStubsPtr->tcl_MethodName)
#define Tcl_NewMethod		(veskStubsPtr->tcl_NewMethod)
#define Tcl_NewClassMethod	(veskStubsPtr->tcl_NewClassMethod)
#define Tcl_NewObjectInstance	(veskStubsPtr->tcl_NewObjectInstance)
#define Tcl_ObjectDeleted	(veskStubsPtr->tcl_ObjectDeleted)
#define Tcl_ObjectContextIsFiltering \
	(veskStubsPtr->tcl_ObjectContextIsFiltering)
#define Tcl_ObjectContextMethod	(veskStubsPtr->tcl_ObjectContextMethod)
#define Tcl_ObjectContextObject	(veskStubsPtr->tcl_ObjectContextObject)
#define Tcl_ObjectContextSkippedArgs \
	(veskStubsPtr->tcl_ObjectContextSkippedArgs)
#define Tcl_ClassGetMetadata	(veskStubsPtr->tcl_ClassGetMetadata)
#define Tcl_ClassSetMetadata	(veskStubsPtr->tcl_ClassSetMetadata)
#define Tcl_ObjectGetMetadata	(veskStubsPtr->tcl_ObjectGetMetadata)
#define Tcl_ObjectSetMetadata	(veskStubsPtr->tcl_ObjectSetMetadata)
#define Tcl_ObjectContextInvokeNext \
	(veskStubsPtr->tcl_ObjectContextInvokeNext)

#endif /* USE_VESK_STUBS */

#endif /* VESK_H */
