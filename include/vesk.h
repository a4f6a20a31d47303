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

#ifdef __cplusplus
}
#endif

#endif /* VESK_H */
