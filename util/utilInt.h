/*
 * utilInt.h --
 *
 *	Declarations shared by the native part of the package Vesk::util, a
 *	client of the Vesk object system that reaches it only through its
 *	stub tables: the property records and the class metadata that holds
 *	them, the reference holders they are kept with, and the commands and
 *	hooks each source file provides to the package's entry point.
 */

#ifndef VESK_UTIL_INT_H
#define VESK_UTIL_INT_H

#include <tcl.h>
#include <vesk.h>
#include <veskInt.h>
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
 * A declared property. The record never changes once made: a declaration
 * of the same name makes a new record, so that a configure call that has
 * collected records keeps valid ones whatever its validators redefine.
 */

struct Property {
    int refCount = 0;
    ObjRef name;		/* The variable's name, "a". */
    ObjRef option;		/* The option word, "-a". */
    ObjRef defaultValue;	/* Null without -default. */
    ObjRef validator;		/* Command prefix; null without -validate. */
    bool readOnly = false;
};

/*
 * One reference to a Property.
 */

class PropertyRef {
public:
    PropertyRef() = default;
    explicit PropertyRef(Property *propPtr) : propPtr(propPtr) {
	if (propPtr != NULL) {
	    propPtr->refCount++;
	}
    }
    PropertyRef(const PropertyRef &other) : PropertyRef(other.propPtr) {}
    PropertyRef &operator=(PropertyRef other) {
	std::swap(propPtr, other.propPtr);
	return *this;
    }
    ~PropertyRef() {
	if (propPtr != NULL && --propPtr->refCount == 0) {
	    delete propPtr;
	}
    }
    Property *operator->() const { return propPtr; }
    Property *get() const { return propPtr; }
private:
    Property *propPtr = NULL;
};

typedef std::vector<PropertyRef> PropertyVector;

/*
 * helpers.cpp: a command made of words evaluated at the global level, each
 * word held for the call (fresh values may be passed).
 */

int		EvalWords(Tcl_Interp *interp,
		    std::initializer_list<Tcl_Obj *> words);

/*
 * property.cpp: the definition subcommand and the properties an object has
 * through the classes on its way, in listing order.
 */

Tcl_ObjCmdProc DefinePropertyCmd;
int		CollectProperties(Tcl_Interp *interp, Object *oPtr,
		    PropertyVector &properties);

/*
 * options.cpp: the methods configure and cget, and the construction hook
 * that gives new objects their defaults and creation options.
 */

extern const MethodType configureMethodType;
extern const MethodType cgetMethodType;
VeskConstructHookProc PropertyConstructHook;

/*
 * helpers.cpp: the native helpers of the script part.
 */

Tcl_ObjCmdProc InstantiateCmd;
Tcl_ObjCmdProc ObjectNamespaceCmd;
Tcl_ObjCmdProc CallBackCmd;
Tcl_ObjCmdProc CallBackNRCmd;

#endif /* VESK_UTIL_INT_H */
