/*
 * utilInt.h --
 *
 *	Declarations shared by the native part of the package Vesk::util, a
 *	client of the Vesk object system that reaches it only through its
 *	stub tables (the extension table included): the option records that
 *	properties and delegated options make, the class metadata that keeps
 *	each class's declarations, the per-way option tables built from them,
 *	the reference holders they are kept with, and the commands and hooks
 *	each source file provides to the package's entry point.
 */

#ifndef VESK_UTIL_INT_H
#define VESK_UTIL_INT_H

#include <tcl.h>
#include <tclInt.h>
#include <vesk.h>
#include <veskInt.h>
#include <veskExt.h>
#include <initializer_list>
#include <utility>
#include <vector>

/*
 * One reference to a Tcl value, released with the holder; null allowed.
 */

class ObjRef {
public:
    ObjRef() = default;
    explicit ObjRef(Tcl_Obj *objPtr) : objPtr(objPtr) {
	if (objPtr != NULL) {
	    Tcl_IncrRefCount(objPtr);
	}
    }
    ObjRef(const ObjRef &other) : ObjRef(other.objPtr) {}
    ObjRef &operator=(ObjRef other) {
	std::swap(objPtr, other.objPtr);
	return *this;
    }
    ~ObjRef() {
	if (objPtr != NULL) {
	    Tcl_DecrRefCount(objPtr);
	}
    }
    Tcl_Obj *get() const { return objPtr; }
    explicit operator bool() const { return objPtr != NULL; }
private:
    Tcl_Obj *objPtr = NULL;
};

/*
 * A reference-counted record, shared through Ref<T>: T has an int
 * refCount and is deleted when the last reference goes.
 */

template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T *ptr) : ptr(ptr) {
	if (ptr != NULL) {
	    ptr->refCount++;
	}
    }
    Ref(const Ref &other) : Ref(other.ptr) {}
    Ref &operator=(Ref other) {
	std::swap(ptr, other.ptr);
	return *this;
    }
    ~Ref() {
	if (ptr != NULL && --ptr->refCount == 0) {
	    delete ptr;
	}
    }
    T *operator->() const { return ptr; }
    T *get() const { return ptr; }
private:
    T *ptr = NULL;
};

/*
 * A declared option: a property (its value is the object's variable of its
 * name) or an option delegated to a component (a variable of the object
 * that holds a command), by name or, with the option word "*", every
 * option not otherwise declared. The record never changes once made: a
 * declaration of the same option makes a new record, so that a configure
 * call that has collected records keeps valid ones whatever its
 * validators redefine.
 */

struct Property {
    int refCount = 0;
    ObjRef name;		/* Property: the variable's name, "a". */
    ObjRef option;		/* The option word, "-a", or "*". */
    ObjRef defaultValue;	/* Null without -default. */
    ObjRef validator;		/* Command prefix; null without -validate. */
    bool readOnly = false;
    ObjRef component;		/* Delegated: the component's variable. */
    ObjRef target;		/* Delegated by name: the option at the
				 * component. */
    ObjRef except;		/* Delegated "*": options it leaves out (a
				 * list), or null. */

    bool IsDelegated() const { return (bool) component; }
    bool IsWildcard() const { return IsDelegated() && !target; }
};

typedef Ref<Property> PropertyRef;
typedef std::vector<PropertyRef> PropertyVector;

/*
 * The options of the objects of one way, in listing order, with the stamps
 * it was built under. Shared: a call holds the table it works with.
 */

struct OptionTable {
    int refCount = 0;
    PropertyVector options;	/* Named options and "*" delegations. */
    bool hasWildcard = false;	/* Some option is "*". */
    Class *selfClass = NULL;	/* The stamps (see OptionTableFor). */
    int globalEpoch = 0;
    int objectEpoch = 0;
    unsigned generation = 0;
};

typedef Ref<OptionTable> OptionTableRef;

/*
 * helpers.cpp: a command made of words evaluated at the global level, each
 * word held for the call (fresh values may be passed); the name of an
 * object's command; whether a list holds a word; and the error of an
 * object that is gone. objectvars.cpp (compiled into Vesk::tk too): an
 * object's variable read (NULL when it has none) and set (NULL with the
 * message when refused) by its simple name.
 */

int		EvalWords(Tcl_Interp *interp,
		    std::initializer_list<Tcl_Obj *> words);
Tcl_Obj *	GetObjectVar(Tcl_Interp *interp, Object *oPtr,
		    Tcl_Obj *nameObj);
Tcl_Obj *	SetObjectVar(Tcl_Interp *interp, Object *oPtr,
		    Tcl_Obj *nameObj, Tcl_Obj *valueObj);
Tcl_Obj *	ObjectName(Tcl_Interp *interp, Object *oPtr);
bool		InList(Tcl_Obj *listObj, const char *word);
int		ObjectGone(Tcl_Interp *interp, Tcl_Obj *nameObj);

/*
 * declarations.cpp: each class's option declarations in declaration order
 * (class metadata), what a first declaration gives the class (the methods
 * configure and cget, the construction hook), the counter that every
 * declaration advances, and the checks the definition subcommands share.
 */

const PropertyVector *ClassDeclarations(Class *clsPtr);
int		DeclareOption(Tcl_Interp *interp, Object *classObjPtr,
		    Class *clsPtr, const PropertyRef &prop);
unsigned	DeclarationGeneration(void);
int		CheckSimpleName(Tcl_Interp *interp, Tcl_Obj *nameObj,
		    const char *what, const char *kind);
Class *		DefinedClass(Tcl_Interp *interp, Object **oPtrPtr,
		    const char *message, const char *kind);

/*
 * optiontable.cpp: the option table of an object's way, current.
 */

OptionTable *	OptionTableFor(Tcl_Interp *interp, Object *oPtr);

/*
 * property.cpp and delegate.cpp: the definition subcommands.
 */

Tcl_ObjCmdProc DefinePropertyCmd;
Tcl_ObjCmdProc DefineDelegateCmd;

/*
 * delegate.cpp: the command a component variable of an object holds, with
 * the errors for one that is unset or names no command; and the naming of
 * the delegation types' NR call procedures for an interpreter.
 */

Tcl_Obj *	ComponentCommand(Tcl_Interp *interp, Object *oPtr,
		    Tcl_Obj *componentObj);
void		RegisterDelegationTypes(Tcl_Interp *interp);

/*
 * options.cpp: the methods configure and cget, and the construction hook
 * that gives new objects their defaults and creation options.
 */

extern const MethodType configureMethodType;
extern const MethodType cgetMethodType;
extern const VeskConstructHook propertyConstructHook;

/*
 * helpers.cpp: the native helpers of the script part, and callchain.
 */

Tcl_ObjCmdProc InstantiateCmd;
Tcl_ObjCmdProc ObjectNamespaceCmd;
Tcl_ObjCmdProc CallchainCmd;
Tcl_ObjCmdProc CallBackCmd;
Tcl_ObjCmdProc CallBackNRCmd;

/*
 * validators.cpp: the validators for "property -validate"; integer and
 * double are one command procedure, given the kind as client data.
 */

struct NumberKind;
extern const NumberKind integerKind;
extern const NumberKind doubleKind;
Tcl_ObjCmdProc NumberValidatorCmd;
Tcl_ObjCmdProc BooleanValidatorCmd;
Tcl_ObjCmdProc OneofValidatorCmd;
Tcl_ObjCmdProc TcllistValidatorCmd;

#endif /* VESK_UTIL_INT_H */
