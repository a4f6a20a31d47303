/*
 * veskPrivate.h --
 *
 *	The one header the system's own sources include. It brings in Tcl's
 *	internal declarations (tclInt.h, compiled with the definitions Tcl was
 *	built with so the interpreter, frame, namespace, command and procedure
 *	records have the installed library's layout), the public and internal
 *	interfaces, and defines the core records, their flag bits, their
 *	holds, and the routines that the subsystems call across folders,
 *	under one heading per file that defines them. Two small headers
 *	beside it serve several folders: core/messages.h (the wording their
 *	reports share) and core/methodOwner.h (the method constructors and
 *	copying written once over the two kinds of owner).
 */

#ifndef VESK_PRIVATE_H
#define VESK_PRIVATE_H

#include <tcl.h>
#include <tclInt.h>

#include "vesk.h"
#include "veskInt.h"
#include "veskExt.h"

/*
 * Internal routines have C linkage and hidden visibility: only the names of
 * vesk.h and veskInt.h are exported, and with -Bsymbolic even those bind to
 * this library's own definitions.
 */

#ifdef __cplusplus
#   define VESK_BEGIN_DECLS extern "C" {
#   define VESK_END_DECLS }
#else
#   define VESK_BEGIN_DECLS
#   define VESK_END_DECLS
#endif

#define VESK_INTERNAL __attribute__((visibility("hidden")))

/*
 * Allocation of the system's own records and arrays. The normal build uses
 * Tcl's allocator. The checking builds (sanitizer and debug builds define
 * VESK_SYSTEM_ALLOC) use the C library's, because Tcl's threaded allocator
 * caches freed blocks and so hides use-after-free and leaks from
 * AddressSanitizer and valgrind; they also count the live records of each
 * kind (core/memory.cpp), which tests read to prove that nothing leaks.
 */

#ifdef VESK_SYSTEM_ALLOC
VESK_BEGIN_DECLS
typedef enum VeskRecordKind {
    VESK_KIND_NONE,		/* arrays and other untracked blocks */
    VESK_KIND_FOUNDATION,
    VESK_KIND_OBJECT,
    VESK_KIND_CLASS,
    VESK_KIND_METHOD,
    VESK_KIND_CALLCHAIN,
    VESK_KIND_PROCMETHOD,
    VESK_KIND_FORWARDDATA,
    VESK_KIND_COUNT
} VeskRecordKind;

VESK_INTERNAL void *	VeskCountedAlloc(size_t size, VeskRecordKind kind);
VESK_INTERNAL void *	VeskCountedRealloc(void *blockPtr, size_t size);
VESK_INTERNAL void	VeskCountedFree(void *blockPtr);
VESK_INTERNAL void	VeskCreateRecordCountCmd(Tcl_Interp *interp);
VESK_END_DECLS

#   define VeskAlloc(size)		VeskCountedAlloc((size), VESK_KIND_NONE)
#   define VeskRealloc(ptr, size)	VeskCountedRealloc((ptr), (size))
#   define VeskFree(ptr)		VeskCountedFree(ptr)

#ifdef __cplusplus
struct ForwardData;
template <typename T> struct VeskKindOf {
    static constexpr VeskRecordKind kind = VESK_KIND_NONE;
};
#define VESK_RECORD_KIND(T, K) \
    template <> struct VeskKindOf<T> { \
	static constexpr VeskRecordKind kind = K; \
    }
VESK_RECORD_KIND(struct Foundation, VESK_KIND_FOUNDATION);
VESK_RECORD_KIND(Object, VESK_KIND_OBJECT);
VESK_RECORD_KIND(Class, VESK_KIND_CLASS);
VESK_RECORD_KIND(Method, VESK_KIND_METHOD);
VESK_RECORD_KIND(struct CallChain, VESK_KIND_CALLCHAIN);
VESK_RECORD_KIND(ProcMethod, VESK_KIND_PROCMETHOD);
VESK_RECORD_KIND(ForwardData, VESK_KIND_FORWARDDATA);
#undef VESK_RECORD_KIND
#   define VeskAllocRecord(T) \
	((T *) memset(VeskCountedAlloc(sizeof(T), VeskKindOf<T>::kind), 0, \
		sizeof(T)))
#endif

#else
#   define VeskAlloc(size)		((void *) Tcl_Alloc(size))
#   define VeskRealloc(ptr, size)	((void *) Tcl_Realloc((char *) (ptr), (size)))
#   define VeskFree(ptr)		Tcl_Free((char *) (ptr))
#endif

/*
 * A zero-filled record of type T.
 */

#ifndef VeskAllocRecord
#   define VeskAllocRecord(T) ((T *) memset(VeskAlloc(sizeof(T)), 0, sizeof(T)))
#endif

VESK_BEGIN_DECLS

/*
 * Per-interpreter state, the interpreter's associated data under this key.
 */

#define VESK_FOUNDATION_KEY "tcl/prop88/foundation"

typedef struct Foundation {
    Class *objectClass;		/* ::ka::object */
    Class *classClass;		/* ::ka::class */
    Tcl_Namespace *kaNamespace;	/* ::ka, client data is this record */
    Tcl_Namespace *defineNamespace;	/* ::ka::define: the subcommands */
    Tcl_Namespace *helpersNamespace;	/* ::ka::Helpers: next and self */
    int epoch;			/* Advanced by every class-level change. */
    int objectCounter;		/* Objects ever allocated; never goes down. */
    Tcl_Obj *unknownName;	/* "unknown", one reference. */
    Tcl_Obj *constructorName;	/* "<constructor>", one reference. */
    Tcl_Obj *destructorName;	/* "<destructor>", one reference. */
    Tcl_Namespace *bodyNamespace;	/* ::ka::Helpers::Bodies: empty, with
					 * the path of a plain object; the
					 * namespace procedural bodies are
					 * compiled in (methods/procmethod.cpp)
					 * so that one compiled body serves
					 * every object. */
    int hookEpoch;		/* Advanced whenever a class's
				 * construction hook is set or removed
				 * (core/constructhook.cpp). */
    struct NRTypeEntry *nrTypes;	/* Clients' method types that run on
					 * the engine, with their NR call
					 * procedures (VeskAlloc'd, or NULL;
					 * dispatch/invoke.cpp). */
    int numNRTypes;
} Foundation;

/*
 * Object flag bits. No other bits are used.
 */

#define OBJ_DYING	0x0001
#define OBJ_DELETE_PENDING 0x0002	/* Held until the command's delete
					 * callback, still to run, lets go. */
#define OBJ_DESTRUCTED	0x0004	/* Destructors run by a class's cascade,
				 * which deletes the command later (see
				 * core/teardown.cpp). */
#define OBJ_UNNAMED	0x0008	/* The command is gone: the name may be
				 * another object's. */
#define OBJ_OWN_CHAINS	0x0010	/* The object has definitions of its own
					 * and chain caches of its own in its
					 * extras (SyncObjectChainCaches). */
#define OBJ_IS_ROOT	0x1000
#define OBJ_IN_FILTER	0x2000

/*
 * A copy starts with its source's flags less the seven bits above.
 */

#define OBJ_COPY_FLAGS_MASK \
    (~(OBJ_DYING | OBJ_DELETE_PENDING | OBJ_DESTRUCTED | OBJ_UNNAMED \
    | OBJ_OWN_CHAINS | OBJ_IS_ROOT | OBJ_IN_FILTER))

/*
 * Call chains cached by method name, one table for calls through an object's
 * public command and one for calls through "my": name -> CallChain * (NULL
 * while the cached chain is in use); each table is made at the first chain
 * worth caching. A class has a pair for the chains of its plain instances,
 * an object with definitions of its own a pair of its own.
 */

typedef struct ChainCaches {
    Tcl_HashTable *tables[2];	/* Indexed by the call's CHAIN_PUBLIC bit. */
} ChainCaches;

/*
 * The parts of an object that few objects use, in a record of their own
 * made at the first use of one of them (ObjectExtrasOf) and freed with the
 * object, so that the Object record fits the allocator's 128-byte block.
 */

typedef struct ObjectExtras {
    ChainCaches chainCaches;	/* The object's own chain caches, used
				 * while OBJ_OWN_CHAINS is set. */
    Tcl_HashTable *metadata;	/* MetadataType * -> value, or NULL. */
    Object *nextDeletionPtr;	/* Queue of namespace deletions waiting
				 * for an outer one (core/teardown.cpp). */
} ObjectExtras;

/*
 * One record per object. The first field is the object's namespace (named
 * namespacePtr since "namespace" is a C++ keyword); it must stay first, as
 * Tcl_GetObjectNamespace shares one routine with the other first-field
 * accessors.
 */

struct Object {
    Tcl_Namespace *namespacePtr;	/* Client data is this record; its
					 * delete callback is
					 * ObjectNamespaceGone. */
    Tcl_Command command;	/* Public command, named after the object. */
    Tcl_Command myCommand;	/* Private "my", made inside the namespace;
				 * NULL once deleted. */
    Class *selfClass;		/* The class of the object. */
    Tcl_HashTable *methods;	/* Per-object methods: name -> Method *;
				 * the shared EmptyMethodTable until the
				 * first one is defined. */
    Class **mixins;		/* Per-object mixins, in order, with the
				 * object's listings (NewClassArray). */
    Tcl_Obj **filters;		/* Per-object filter names, each holding a
				 * reference. */
    Class *asClass;		/* Class record if this object is a class. */
    Tcl_Obj *cachedName;	/* Fully qualified command name, or NULL;
				 * checked against the command before use,
				 * frozen once the object is dying. */
    ObjectExtras *extrasPtr;	/* Rarely used parts, or NULL. */
    int numMixins;
    int numFilters;
    int flags;			/* OBJ_DYING, OBJ_DELETE_PENDING,
				 * OBJ_DESTRUCTED, OBJ_UNNAMED,
				 * OBJ_OWN_CHAINS, OBJ_IS_ROOT,
				 * OBJ_IN_FILTER. A plain object (no
				 * OBJ_OWN_CHAINS) uses the chain caches
				 * of its class. */
    int serial;			/* objectCounter right after allocation. */
    int epoch;			/* Advanced by every per-object change. */
    int classListing;		/* Where selfClass lists the object among
				 * its instances: index + 1, or 0. */
    int refCount;		/* Holds (see RecordHold): one for the
				 * namespace until ObjectNamespaceGone, one
				 * for the class record of a class until the
				 * class's final free, one for each running
				 * call, dying teardown and name value that
				 * carries a chain of the object's own. */
};

#ifdef __cplusplus
static_assert(sizeof(Object) <= 112, "an object record and the allocator's "
	"16-byte header fit its 128-byte block");
#endif

#define CLS_DYING	0x0001

/*
 * One record per class, hanging off its object. "object" must stay first
 * (see struct Object).
 */

struct Class {
    Object *object;		/* The object that is this class. */
    int flags;			/* CLS_DYING. */
    int numSuperclasses;	/* Direct superclasses, in declaration */
    Class **superclasses;	/* order (NewClassArray). */
    int numSubclasses;		/* Growable: classes having this one among */
    int sizeSubclasses;		/* their superclasses. */
    Class **subclasses;
    int numInstances;		/* Growable: objects of this class and */
    int sizeInstances;		/* per-object mixers of it. */
    Object **instances;
    int numFilters;		/* Class filter names, each holding a */
    Tcl_Obj **filters;		/* reference. */
    int numMixins;		/* Class mixins, in order (NewClassArray). */
    Class **mixins;
    int numMixinUsers;		/* Growable: classes mixing this one in. */
    int sizeMixinUsers;
    Class **mixinUsers;
    int numAncestors;		/* For a class with several superclasses:
				 * every class above it, owned by the */
    Class **ancestors;		/* call-chain code; above a class with one
				 * superclass are that one and what is
				 * above it. */
    int ancestorsEpoch;		/* Foundation epoch when ancestors were
				 * computed. */
    Tcl_HashTable methods;	/* Class methods: name -> Method *. */
    Method *constructor;
    Method *destructor;
    Tcl_HashTable *metadata;	/* MetadataType * -> value, or NULL. */
    ChainCaches chainCaches;	/* Chains shared by the plain instances;
				 * released when the class is dismantled. */
    const VeskConstructHook *constructHook;
				/* Set by a client for this class's way, or
				 * NULL (core/constructhook.cpp). */
    const VeskConstructHook **wayHooks;
				/* The distinct hooks of the classes on an
				 * instance's way, in the order it meets
				 * them (VeskAlloc'd, or NULL when none), */
    int numWayHooks;		/* computed when wayHooksEpoch and */
    int wayHooksEpoch;		/* wayHooksHookEpoch differ from the */
    int wayHooksHookEpoch;	/* Foundation's epoch and hookEpoch. */
    int refCount;		/* Holds: one for the object until its
				 * namespace goes (DismantleClass), one for
				 * each running chain naming one of its
				 * methods or filters, each dying object or
				 * class that will unlink from it and each
				 * name value carrying a chain shared by its
				 * plain instances. */
};

/*
 * One record per method. The owner (a methods table, or a class's
 * constructor or destructor slot) has one hold and gives it up through
 * VeskReleaseMethod; every running chain holds each of its methods.
 */

struct Method {
    const MethodType *type;	/* NULL for a visibility-only record. */
    ClientData clientData;	/* Owned; released via type->deleteProc. */
    Tcl_Obj *name;		/* One reference, or NULL (constructors,
				 * destructors, nameless records). */
    Object *declaringObject;	/* Set for per-object methods. */
    Class *declaringClass;	/* Set for class methods. */
    int flags;			/* METHOD_PUBLIC, METHOD_PRIVATE and
				 * METHOD_RELEASED. */
    int refCount;		/* Holds: the owner's and those of running
				 * chains. */
    struct RetiredData *retiredPtr;
				/* Old procedures of a procedural method
				 * redefined while runs held the record
				 * (methods/method.cpp), or NULL. */
};

/*
 * Set when the owner has given a method record up: the holds left are runs'.
 */

#define METHOD_RELEASED		0x100
#ifdef __cplusplus
static_assert((METHOD_RELEASED & (METHOD_PUBLIC | METHOD_PRIVATE)) == 0,
	"the release mark is not a visibility bit");
#endif

/*
 * Call and chain flags.
 */

#define CHAIN_PUBLIC		0x1
#define CHAIN_PRIVATE		0x2
#define CHAIN_UNKNOWN		0x4
#define CHAIN_CONSTRUCTOR	0x8
#define CHAIN_DESTRUCTOR	0x10
#define CHAIN_NO_FILTERS	0x2000	/* Equals OBJ_IN_FILTER: a call made
					 * while a filter runs ORs the
					 * object's mark into its flags. */
#ifdef __cplusplus
static_assert(CHAIN_NO_FILTERS == OBJ_IN_FILTER,
	"the filter mark is the call flag");
#endif

typedef struct ChainEntry {
    Method *method;
    int isFilter;
    Class *filterDeclarer;	/* Class whose filter list named a filter
				 * entry; NULL for the object's own filters
				 * and for every non-filter entry. */
} ChainEntry;

/*
 * A call chain, which is also the running call's context. "object" must stay
 * first (see struct Object).
 */

#define CHAIN_STATIC_ENTRIES 4

struct CallChain {
    Object *object;		/* Object the chain runs on. A chain of an
				 * object's own was built for it and keeps
				 * it; a shared chain is given its object by
				 * each call that starts a run, and the one
				 * left at rest is not to be read. */
    int globalEpoch;		/* Foundation epoch at build; -1 when the
				 * chain fell back to "unknown". */
    int objectEpoch;		/* Object epoch at build (a chain of an
				 * object's own). */
    int flags;			/* CHAIN_* the chain was built with. */
    int index;			/* Entry now running; 0 at rest. */
    int refCount;		/* Holders: caller, cache entry, name
				 * values. */
    int skip;			/* Leading words that are not arguments. */
    int numEntries;
    ChainEntry *entries;	/* staticEntries until a fifth entry. */
    ChainEntry staticEntries[CHAIN_STATIC_ENTRIES];
    int objectSerial;		/* Serial of "object", kept here so that a
				 * chain hanging on a name value can be
				 * checked without reading an object that
				 * may be gone (a chain of an object's
				 * own). */
    Class *sharedClass;		/* Class whose plain instances all run the
				 * chain, or NULL for a chain of one
				 * object's own (and for chains that are
				 * never cached). */
    Foundation *foundation;	/* Of the object's interpreter. */
    int isRunning;		/* A run owns index and skip: set from the
				 * start of a call of the chain to its end.
				 * Runs do not nest on one chain (a
				 * coroutine may suspend one run while
				 * another goes on), so a cached chain that
				 * is running is not handed out again. */
};

/*
 * Frame kinds pushed by the system in Tcl's isProcCallFrame word.
 */

#define FRAME_KIND_EVAL		0
#ifndef FRAME_IS_METHOD
#   define FRAME_IS_METHOD	0x4	/* clientData is the CallChain. */
#endif
#define FRAME_IS_CONSTRUCTOR	0x10
#define FRAME_IS_DESTRUCTOR	0x20
#define FRAME_KIND_DEFINE	0x8	/* clientData is the Object defined. */

/*
 * A row of a static table of built-in methods.
 */

typedef struct CoreMethodEntry {
    const char *name;		/* NULL ends a table. */
    int isPublic;
    VeskMethodCallProc *proc;	/* Always called with NULL client data. */
    int onEngine;		/* 1: proc runs on the non-recursive engine
				 * (it may leave callbacks behind). */
} CoreMethodEntry;

/*
 * Records and the class graph's lists: core/records.cpp. A counted array
 * of classes that its owner is listed under (an object's mixins, a class's
 * superclasses and mixins) is made by NewClassArray and carries the
 * owner's listings behind its entries (ClassArrayListings).
 */

VESK_INTERNAL Foundation *GetFoundation(Tcl_Interp *interp);
VESK_INTERNAL void	ForgetFoundation(Tcl_Interp *interp);
VESK_INTERNAL Tcl_Namespace *LiveSystemNamespace(Tcl_Namespace *nsPtr);
VESK_INTERNAL Class **	NewClassArray(int count);
VESK_INTERNAL int *	ClassArrayListings(Class **array, int count);
VESK_INTERNAL void	LinkInstance(Object *oPtr, Class *clsPtr,
			    int *listingPtr);
VESK_INTERNAL void	UnlinkInstance(Object *oPtr, Class *clsPtr,
			    int *listingPtr);
VESK_INTERNAL void	LinkSubclass(Class *subPtr, Class *superPtr,
			    int *listingPtr);
VESK_INTERNAL void	UnlinkSubclass(Class *subPtr, Class *superPtr,
			    int *listingPtr);
VESK_INTERNAL void	LinkMixinUser(Class *userPtr, Class *mixinPtr,
			    int *listingPtr);
VESK_INTERNAL void	UnlinkMixinUser(Class *userPtr, Class *mixinPtr,
			    int *listingPtr);
VESK_INTERNAL Object **	DetachInstances(Class *clsPtr, int *countPtr);
VESK_INTERNAL Class **	DetachSubclasses(Class *clsPtr, int *countPtr);
VESK_INTERNAL Class **	DetachMixinUsers(Class *clsPtr, int *countPtr);
VESK_INTERNAL void	SetObjectMixins(Object *oPtr, int count,
			    Class **mixins);
VESK_INTERNAL void	SetClassMixins(Class *clsPtr, int count,
			    Class **mixins);
VESK_INTERNAL void	SetSuperclasses(Class *clsPtr, int count,
			    Class **supers);
VESK_INTERNAL void	SetObjectClass(Object *oPtr, Class *clsPtr);

/*
 * Allocation and lookup: core/alloc.cpp.
 */

VESK_INTERNAL Object *	MakeObject(Tcl_Interp *interp, const char *cmdName,
			    const char *nsName);
VESK_INTERNAL Class *	MakeClass(Tcl_Interp *interp, Object *oPtr,
			    Foundation *fPtr);
VESK_INTERNAL Tcl_Obj *	ObjectNameValue(Tcl_Interp *interp, Object *oPtr);
VESK_INTERNAL Tcl_Namespace *LiveObjectNamespace(Tcl_Interp *interp,
			    Object *oPtr);
VESK_INTERNAL ObjectExtras *ObjectExtrasOf(Object *oPtr);

/*
 * Instantiation: core/instance.cpp.
 */

VESK_INTERNAL void	RefuseEmptyName(Tcl_Interp *interp, const char *what);
VESK_INTERNAL int	VeskNRNewObjectInstance(Tcl_Interp *interp,
			    Class *clsPtr, const char *name,
			    const char *nsName, int objc,
			    Tcl_Obj *const *objv, int skip);

/*
 * Construction hooks: core/constructhook.cpp. The hooks of a class's way,
 * brought up to date; and the release of that cache with the class.
 */

VESK_INTERNAL const VeskConstructHook *const *ClassWayHooks(Foundation *fPtr,
			    Class *clsPtr, int *countPtr);
VESK_INTERNAL void	ForgetWayHooks(Class *clsPtr);

/*
 * Load and bootstrap: core/bootstrap.cpp.
 */

VESK_INTERNAL void	MakeFoundation(Tcl_Interp *interp);

/*
 * Teardown: core/teardown.cpp.
 */

VESK_INTERNAL void	ObjectCommandDeleted(ClientData clientData);
VESK_INTERNAL void	VeskDestroyWithoutDestructors(Tcl_Interp *interp,
			    Object *oPtr);
VESK_INTERNAL void	ReleaseClassContents(Tcl_Interp *interp,
			    Object *oPtr);
VESK_INTERNAL void	ObjectNamespaceGone(ClientData clientData);
VESK_INTERNAL bool	ClassTeardownBegun(Class *clsPtr);
VESK_INTERNAL void	ReleaseFilterNames(int *numPtr, Tcl_Obj ***filtersPtr);

/*
 * Metadata tables: core/metadata.cpp.
 */

VESK_INTERNAL void	ReleaseMetadataTable(Tcl_HashTable **tablePtrPtr);
VESK_INTERNAL void	CloneMetadataTable(Tcl_HashTable *sourcePtr,
			    Tcl_HashTable **targetPtrPtr);

/*
 * Source locations of script words: core/wordloc.cpp.
 */

VESK_INTERNAL bool	VeskScriptWordLocation(Tcl_Interp *interp,
			    Tcl_Obj *scriptObj, CmdFrame *framePtr,
			    int *wordPtr);
VESK_INTERNAL bool	VeskCommandWordLocation(CmdFrame *cmdFramePtr,
			    int objc, int word, CmdFrame *framePtr);

/*
 * Copy: core/copy.cpp.
 */

VESK_INTERNAL int	CopyCmd(ClientData clientData, Tcl_Interp *interp,
			    int objc, Tcl_Obj *const *objv);

/*
 * Stub tables: core/stubs.cpp. The address of the stub record is the
 * package's client data.
 */

VESK_INTERNAL extern const VeskExtStubRecord *const veskStubRecordPtr;

/*
 * Dispatch: dispatch/objcmd.cpp, dispatch/chain.cpp, dispatch/invoke.cpp,
 * dispatch/nextself.cpp, dispatch/listing.cpp.
 */

VESK_INTERNAL Tcl_ObjCmdProc PublicObjectCmd;
VESK_INTERNAL Tcl_ObjCmdProc PublicObjectNRCmd;
VESK_INTERNAL Tcl_ObjCmdProc PrivateObjectCmd;
VESK_INTERNAL Tcl_ObjCmdProc PrivateObjectNRCmd;
VESK_INTERNAL int	NRObjectCmdCore(Object *oPtr, Tcl_Interp *interp,
			    int objc, Tcl_Obj *const *objv, int flags,
			    Tcl_HashTable **cachePtrPtr, Class *startCls);
VESK_INTERNAL CallChain *GetCallChain(Tcl_Interp *interp, Object *oPtr,
			    Tcl_Obj *nameObj, int flags,
			    Tcl_HashTable **cachePtrPtr,
			    Tcl_HashEntry **slotPtrPtr);
VESK_INTERNAL int	MethodNameIsCallable(Foundation *fPtr, Object *oPtr,
			    Tcl_Obj *nameObj, int flags);
VESK_INTERNAL void	ReleaseCallChain(CallChain *chainPtr);
VESK_INTERNAL Tcl_HashTable **ObjectChainCache(Object *oPtr, int flags);
VESK_INTERNAL void	ReleaseChainCaches(ChainCaches *cachesPtr);
VESK_INTERNAL void	SyncObjectChainCaches(Object *oPtr);
VESK_INTERNAL void	AdvanceObjectEpoch(Object *oPtr);
VESK_INTERNAL void	AttachChainToName(Tcl_Obj *nameObj,
			    CallChain *chainPtr);
VESK_INTERNAL void	BeginChainRun(CallChain *chainPtr);
VESK_INTERNAL void	EndChainRun(CallChain *chainPtr);
VESK_INTERNAL void	SetEntryFilterMark(CallChain *chainPtr);
VESK_INTERNAL int	NRInvokeChainEntry(Tcl_Interp *interp,
			    CallChain *chainPtr, int objc,
			    Tcl_Obj *const *objv);
VESK_INTERNAL void	VeskChooseTailcallWay(Tcl_Interp *interp);
VESK_INTERNAL bool	VeskTailcallPointIsLearnt(void);
typedef int (VeskEntryRun)(Tcl_Interp *interp, CallChain *chainPtr,
			    int objc, Tcl_Obj *const *objv);
VESK_INTERNAL VeskEntryRun NRInvokeEntryAtTailcallPoint;
VESK_INTERNAL VeskEntryRun NRInvokeEntryAtLearntPoint;
VESK_INTERNAL VeskEntryRun NRInvokeEntryAsCommand;
VESK_INTERNAL int	InvokeChainEntry(Tcl_Interp *interp,
			    CallChain *chainPtr, int objc,
			    Tcl_Obj *const *objv);
VESK_INTERNAL Tcl_ObjCmdProc NextObjCmd;
VESK_INTERNAL Tcl_ObjCmdProc *NRNextObjCmdOfChosenWay(void);
VESK_INTERNAL int	SelfObjCmd(ClientData clientData, Tcl_Interp *interp,
			    int objc, Tcl_Obj *const *objv);
VESK_INTERNAL int	CollectMethodNames(Tcl_Interp *interp, Object *oPtr,
			    int flags, const char ***stringsPtr);

/*
 * Methods: methods/method.cpp, methods/procmethod.cpp, methods/forward.cpp,
 * methods/builtins.cpp.
 */

VESK_INTERNAL extern const MethodType procedureMethodType;
VESK_INTERNAL extern const MethodType forwardMethodType;
VESK_INTERNAL extern const MethodType coreMethodType;
VESK_INTERNAL VeskMethodCallProc NRInvokeProcMethod;
VESK_INTERNAL VeskMethodCallProc NRInvokeForwardMethod;
VESK_INTERNAL VeskMethodCallProc NRInvokeCoreMethod;
VESK_INTERNAL void	VeskReleaseMethod(Method *mPtr);
VESK_INTERNAL Tcl_HashTable *EmptyMethodTable(void);
VESK_INTERNAL Tcl_HashTable *ObjectMethodTable(Object *oPtr);
VESK_INTERNAL Method *	VeskMethodRecord(Tcl_HashTable *tablePtr,
			    Tcl_Obj *nameObj, int *isNewPtr);
VESK_INTERNAL void	VeskAddCoreMethod(Tcl_Interp *interp, Class *clsPtr,
			    const CoreMethodEntry *entryPtr);
VESK_INTERNAL Proc *	VeskMethodProc(Method *mPtr);
VESK_INTERNAL Method *	VeskNewForwardMethod(Tcl_Interp *interp,
			    Object *oPtr, int flags, Tcl_Obj *nameObj,
			    Tcl_Obj *prefixObj);
VESK_INTERNAL Method *	VeskNewForwardClassMethod(Tcl_Interp *interp,
			    Class *clsPtr, int flags, Tcl_Obj *nameObj,
			    Tcl_Obj *prefixObj);
VESK_INTERNAL Tcl_Obj *	VeskMethodForwardPrefix(Method *mPtr);
VESK_INTERNAL extern const CoreMethodEntry objectMethods[];
VESK_INTERNAL extern const CoreMethodEntry classMethods[];

/*
 * Definitions: define/define.cpp, define/members.cpp, define/relations.cpp.
 */

VESK_INTERNAL Tcl_ObjCmdProc DefineObjCmd;
VESK_INTERNAL Tcl_ObjCmdProc NRDefineObjCmd;

typedef struct DefineSubcommand {
    const char *name;
    Tcl_ObjCmdProc *proc;
    int isSelf;			/* 1: acts on the object itself. */
} DefineSubcommand;

VESK_INTERNAL extern const DefineSubcommand defineSubcommands[];

/*
 * The subcommand procedures of the table (client data: INT2PTR(isSelf)),
 * and the target rule they share: a self. form, or any form on an object
 * that is not a class, changes the object's own lists and epoch; otherwise
 * the class's lists and the Foundation's epoch.
 */

VESK_INTERNAL Tcl_ObjCmdProc DefineConstructorCmd;
VESK_INTERNAL Tcl_ObjCmdProc DefineDestructorCmd;
VESK_INTERNAL Tcl_ObjCmdProc DefineExportCmd;
VESK_INTERNAL Tcl_ObjCmdProc DefineUnexportCmd;
VESK_INTERNAL Tcl_ObjCmdProc DefineForwardCmd;
VESK_INTERNAL Tcl_ObjCmdProc DefineMethodCmd;
VESK_INTERNAL Tcl_ObjCmdProc DefineFilterCmd;
VESK_INTERNAL Tcl_ObjCmdProc DefineMixinCmd;
VESK_INTERNAL Tcl_ObjCmdProc DefineSuperclassCmd;
VESK_INTERNAL Tcl_ObjCmdProc DefineSelfClassCmd;
VESK_INTERNAL int	DefineTargetsObject(ClientData clientData,
			    Object *oPtr);
VESK_INTERNAL int	DefineRefuseNonClass(Tcl_Interp *interp,
			    Object *oPtr, const char *what);
VESK_INTERNAL void	AdvanceDefineEpoch(Tcl_Interp *interp, Object *oPtr,
			    int perObject);

/*
 * Introspection: info/infoobject.cpp, info/infoclass.cpp.
 */

VESK_INTERNAL void	InstallInfoEnsembles(Tcl_Interp *interp);

VESK_END_DECLS

/*
 * Holds on records. Object, Class and Method records count their holds in
 * refCount, which the record's maker sets to 1 for the owner; the owner's
 * release is its LetGoRecord, and when the count reaches zero the record
 * goes to Tcl_EventuallyFree with its final free procedure. A record
 * released while held is thus freed when its last holder lets go, and a
 * native client that holds one with Tcl_Preserve still defers the final
 * free past its Tcl_Release. Counting in the record keeps Tcl's preserve
 * list, a process-wide mutex and a linear scan per hold, off the call path
 * and off teardowns that hold many records at once.
 */

VESK_BEGIN_DECLS
VESK_INTERNAL Tcl_FreeProc FreeObjectRecord;
VESK_INTERNAL Tcl_FreeProc FreeClassRecord;
VESK_INTERNAL Tcl_FreeProc FreeMethodRecord;
VESK_END_DECLS

#ifdef __cplusplus
#include <assert.h>

inline Tcl_FreeProc *FinalFreeOf(Object *) { return FreeObjectRecord; }
inline Tcl_FreeProc *FinalFreeOf(Class *) { return FreeClassRecord; }
inline Tcl_FreeProc *FinalFreeOf(Method *) { return FreeMethodRecord; }

template <typename T>
inline void
HoldRecord(T *recordPtr)
{
    assert(recordPtr->refCount > 0);
    recordPtr->refCount++;
}

template <typename T>
inline void
LetGoRecord(T *recordPtr)
{
    assert(recordPtr->refCount > 0);
    if (--recordPtr->refCount == 0) {
	Tcl_EventuallyFree(recordPtr, FinalFreeOf(recordPtr));
    }
}

/*
 * A method record that runs no longer hold gives up the procedures it kept
 * for them.
 */

VESK_BEGIN_DECLS
VESK_INTERNAL void	VeskDeleteRetiredData(Method *mPtr);
VESK_END_DECLS

inline void
LetGoRecord(Method *mPtr)
{
    assert(mPtr->refCount > 0);
    if (--mPtr->refCount == 0) {
	Tcl_EventuallyFree(mPtr, FreeMethodRecord);
    } else if (mPtr->refCount == 1 && mPtr->retiredPtr != NULL
	    && !(mPtr->flags & METHOD_RELEASED)) {
	VeskDeleteRetiredData(mPtr);
    }
}


/*
 * Holds a record for the length of a scope, for code that runs scripts
 * which may destroy it. A null record is not held.
 */

template <typename T>
class RecordHold {
public:
    explicit RecordHold(T *recordPtr) : recordPtr(recordPtr) {
	if (recordPtr != nullptr) {
	    HoldRecord(recordPtr);
	}
    }
    ~RecordHold() {
	if (recordPtr != nullptr) {
	    LetGoRecord(recordPtr);
	}
    }
    RecordHold(const RecordHold &) = delete;
    RecordHold &operator=(const RecordHold &) = delete;
private:
    T *recordPtr;
};
#endif

/*
 * The type of a method-name value that carries a call chain
 * (dispatch/chain.cpp), and the test of a carried chain that the object
 * command makes before anything else.
 */

VESK_BEGIN_DECLS
VESK_INTERNAL extern const Tcl_ObjType veskMethodNameType;
VESK_END_DECLS

#ifdef __cplusplus
/*
 * Whether a chain found on a name value or in a cache table may serve this
 * call, with the same flags and at the present Foundation epoch: for a plain
 * object, a chain shared by the instances of its class; for an object with
 * definitions of its own, a chain built for this very object at its present
 * epoch. The test reads the chain and the receiving object, and the chain's
 * Foundation only once the chain is known to be the receiving object's or
 * its class's, never an object or class the chain was built for, which may
 * be dead. Their addresses cannot have been taken by another record
 * meanwhile (the name value holds the record, a cache table belongs to it,
 * and a class's death advances the epoch), so comparing addresses tells
 * records apart even across interpreters, whose serials overlap; the serial
 * kept in an object's chain is compared as well.
 */

inline bool
ChainIsCurrent(CallChain *chainPtr, Object *oPtr, int flags)
{
    if (!(oPtr->flags & OBJ_OWN_CHAINS)) {
	if (chainPtr->sharedClass != oPtr->selfClass) {
	    return false;
	}
    } else if (chainPtr->sharedClass != NULL || chainPtr->object != oPtr
	    || chainPtr->objectSerial != oPtr->serial
	    || chainPtr->objectEpoch != oPtr->epoch) {
	return false;
    }
    return chainPtr->flags == flags
	    && chainPtr->globalEpoch == chainPtr->foundation->epoch;
}

/*
 * The chain a method-name value carries, with a reference for the caller,
 * when it is current and at rest and the object is not dying; NULL sends
 * the caller to GetCallChain, which decides every other case.
 */

inline CallChain *
ChainCarriedBy(Tcl_Obj *nameObj, Object *oPtr, int flags)
{
    if (nameObj->typePtr != &veskMethodNameType) {
	return NULL;
    }

    CallChain *chainPtr = (CallChain *)
	    nameObj->internalRep.twoPtrValue.ptr1;
    if (chainPtr->isRunning || (oPtr->flags & OBJ_DYING)
	    || !ChainIsCurrent(chainPtr, oPtr, flags)) {
	return NULL;
    }
    chainPtr->refCount++;
    return chainPtr;
}
#endif

#endif /* VESK_PRIVATE_H */
