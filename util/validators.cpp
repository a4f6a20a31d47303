/*
 * validators.cpp --
 *
 *	The ready-made validators for "property -validate": ::ka::util::integer,
 *	::ka::util::double, ::ka::util::boolean, ::ka::util::oneof and
 *	::ka::util::tcllist. Each takes its switches and then the value, which
 *	configure appends to the prefix; it returns 1 for a value it accepts
 *	and raises "expected ..." with the code VESK VALUE <name> for one it
 *	refuses, so that the refusal reads
 *	    invalid value "-4" for option "-qty": expected an integer no less than 0
 *	The checks are Tcl's own readings of a word: "string is entier",
 *	"string is double", "string is boolean" and "string is list", and the
 *	bounds compare exactly, as expr does, whatever the numbers' sizes.
 */

#include "utilInt.h"
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

/*
 * Whether a value holds the internal form of the Tcl type of that name. Tcl
 * 8.6 registers no "bignum" type to look up, so the numeric types are known
 * by their names.
 */

static bool
HeldAs(Tcl_Obj *objPtr, const char *typeName)
{
    return objPtr->typePtr != NULL
	    && std::strcmp(objPtr->typePtr->name, typeName) == 0;
}

/*
 * A word read as a number, for exact comparison: an integer that fits a
 * Tcl_WideInt, a larger integer (read again as a bignum when compared), a
 * double, or NaN, which Tcl's number syntax accepts and which compares
 * false with everything.
 */

struct Number {
    enum Kind { NONE, WIDE, BIG, REAL, NOT_A_NUMBER } kind = NONE;
    Tcl_Obj *objPtr = NULL;
    Tcl_WideInt wide = 0;
    double real = 0.0;
};

/*
 * The integers of "string is entier". Tcl 8.6's Tcl_GetWideIntFromObj
 * accepts a bignum below 2**64 and wraps it to a negative number, and
 * Tcl keeps every integer beyond a Tcl_WideInt as a bignum: so a value
 * held as a bignum is read as one.
 */

static bool
ReadInteger(Tcl_Obj *objPtr, Number *numPtr)
{
    numPtr->objPtr = objPtr;
    if (Tcl_GetWideIntFromObj(NULL, objPtr, &numPtr->wide) == TCL_OK
	    && !HeldAs(objPtr, "bignum")) {
	numPtr->kind = Number::WIDE;
    } else if (HeldAs(objPtr, "bignum")) {
	numPtr->kind = Number::BIG;
    } else {
	numPtr->kind = Number::NONE;
    }
    return numPtr->kind != Number::NONE;
}

/*
 * The numbers of "string is double": integers as above, doubles, and NaN,
 * which Tcl_GetDoubleFromObj refuses after parsing the word to a double.
 */

static bool
ReadNumber(Tcl_Obj *objPtr, Number *numPtr)
{
    if (ReadInteger(objPtr, numPtr)) {
	return true;
    }
    if (Tcl_GetDoubleFromObj(NULL, objPtr, &numPtr->real) == TCL_OK) {
	numPtr->kind = Number::REAL;
    } else if (HeldAs(objPtr, "double")
	    && std::isnan(objPtr->internalRep.doubleValue)) {
	numPtr->kind = Number::NOT_A_NUMBER;
    }
    return numPtr->kind != Number::NONE;
}

static bool
IsInteger(Tcl_Obj *objPtr)
{
    Number number;
    return ReadInteger(objPtr, &number);
}

static bool
IsNumber(Tcl_Obj *objPtr)
{
    Number number;
    return ReadNumber(objPtr, &number);
}

/*
 * An integer of any size, or the integral part of a finite double, as a
 * bignum cleared with the holder.
 */

class Bignum {
public:
    explicit Bignum(const Number &number) {
	int code = Tcl_GetBignumFromObj(NULL, number.objPtr, &value);
	assert(code == TCL_OK);
	(void) code;
    }
    explicit Bignum(double whole) {
	Tcl_InitBignumFromDouble(NULL, whole, &value);
    }
    Bignum(const Bignum &) = delete;
    Bignum &operator=(const Bignum &) = delete;
    ~Bignum() {
	mp_clear(&value);
    }
    int compare(const Bignum &other) const {
	return mp_cmp(&value, &other.value);
    }
private:
    mp_int value;
};

/*
 * Comparisons give -1, 0 or 1, or UNORDERED when NaN is either side.
 */

enum { UNORDERED = 2 };

template <typename T>
static int
CompareValues(T a, T b)
{
    return (a > b) - (a < b);
}

/*
 * An integer against a double, exactly: a Tcl_WideInt of at most 53 bits
 * converts without loss; otherwise the integer is compared with the
 * double's integral part and, when equal, the fraction decides.
 */

static int
CompareIntegerWithReal(const Number &integer, double real)
{
    static constexpr Tcl_WideInt exactInDouble = Tcl_WideInt(1) << 53;

    if (std::isinf(real)) {
	return real > 0 ? -1 : 1;
    }
    if (integer.kind == Number::WIDE && integer.wide <= exactInDouble
	    && integer.wide >= -exactInDouble) {
	return CompareValues(double(integer.wide), real);
    }
    double whole = std::trunc(real);
    int order = Bignum(integer).compare(Bignum(whole));
    return order != 0 ? order : CompareValues(whole, real);
}

static int
CompareNumbers(const Number &a, const Number &b)
{
    assert(a.kind != Number::NONE && b.kind != Number::NONE);
    if (a.kind == Number::NOT_A_NUMBER || b.kind == Number::NOT_A_NUMBER) {
	return UNORDERED;
    }
    if (a.kind == Number::WIDE && b.kind == Number::WIDE) {
	return CompareValues(a.wide, b.wide);
    }
    if (a.kind == Number::REAL && b.kind == Number::REAL) {
	return CompareValues(a.real, b.real);
    }
    if (a.kind == Number::REAL) {
	return -CompareIntegerWithReal(b, a.real);
    }
    if (b.kind == Number::REAL) {
	return CompareIntegerWithReal(a, b.real);
    }
    return Bignum(a).compare(Bignum(b));
}

/*
 * The count of "tcllist -length": decimal digits only ("08" is eight), of
 * any size, and in its canonical form, without leading zeros, which a
 * list's length in decimal equals when it is the count.
 */

static bool
IsCount(Tcl_Obj *objPtr)
{
    int length;
    const char *digits = Tcl_GetStringFromObj(objPtr, &length);

    return length > 0 && std::strspn(digits, "0123456789") == size_t(length);
}

static std::string
CountOf(Tcl_Obj *objPtr)
{
    std::string digits = Tcl_GetString(objPtr);

    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return digits;
}

/*
 * The switches of a validator's call, the words before the value (the
 * last word), each given whole or as a unique prefix and each word passing
 * the switch's check, else named with the kind it must be; a switch given
 * twice counts with its last word. Sets given[i] to the word of names[i]
 * or NULL.
 */

struct Switches {
    const char *usage;		/* The whole call, for a wrong count. */
    const char *const *names;	/* The switches, NULL-terminated. */
    bool (*check)(Tcl_Obj *objPtr);
    const char *kind;		/* What check accepts, for its error. */
};

static int
ReadSwitches(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	const Switches &switches, Tcl_Obj *given[])
{
    if (objc % 2 == 1) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"wrong # args: should be \"%s\"", switches.usage));
	Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", NULL);
	return TCL_ERROR;
    }
    for (int i = 1; i < objc - 1; i += 2) {
	int index;

	if (Tcl_GetIndexFromObj(interp, objv[i], switches.names, "switch", 0,
		&index) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (!switches.check(objv[i + 1])) {
	    const char *name = switches.names[index];

	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad %s \"%s\": must be %s",
		    name, Tcl_GetString(objv[i + 1]), switches.kind));
	    Tcl_SetErrorCode(interp, "VESK", "VALUE", "ARGUMENT", name, NULL);
	    return TCL_ERROR;
	}
	given[index] = objv[i + 1];
    }
    return TCL_OK;
}

/*
 * Makes a validator refuse its value, saying what it expected; and the
 * result of one that accepts it.
 */

static int
Refuse(Tcl_Interp *interp, const char *validator, const std::string &expected)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("expected %s", expected.c_str()));
    Tcl_SetErrorCode(interp, "VESK", "VALUE", validator, NULL);
    return TCL_ERROR;
}

static int
Accept(Tcl_Interp *interp)
{
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(1));
    return TCL_OK;
}

/*
 * The numeric validators: a value of the validator's kind (NaN is no
 * number), within the inclusive bounds -min and -max, of the same kind,
 * when they are given.
 */

struct NumberKind {
    const char *validator;
    const char *noun;		/* "an integer", for the refusal. */
    bool (*read)(Tcl_Obj *objPtr, Number *numPtr);
    Switches switches;
};

static const char *const boundNames[] = {"-min", "-max", NULL};

static int
CheckNumber(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	const NumberKind &kind)
{
    enum { MIN, MAX };
    Tcl_Obj *bounds[2] = {NULL, NULL};

    if (ReadSwitches(interp, objc, objv, kind.switches, bounds) != TCL_OK) {
	return TCL_ERROR;
    }
    Number value;
    bool within = kind.read(objv[objc - 1], &value)
	    && value.kind != Number::NOT_A_NUMBER;
    std::string expected = kind.noun;
    for (int which : {MIN, MAX}) {
	if (bounds[which] == NULL) {
	    continue;
	}
	Number bound;
	kind.read(bounds[which], &bound);
	if (within) {
	    int order = CompareNumbers(value, bound);
	    within = order != UNORDERED && (which == MIN ? order >= 0 : order <= 0);
	}
	expected += which == MIN ? " no less than "
		: bounds[MIN] != NULL ? " and no greater than "
		: " no greater than ";
	expected += Tcl_GetString(bounds[which]);
    }
    return within ? Accept(interp) : Refuse(interp, kind.validator, expected);
}

/*
 * ::ka::util::integer ?-min n? ?-max n? value --
 *	An integer of any size, in any of Tcl's notations.
 * ::ka::util::double ?-min x? ?-max x? value --
 *	A number in floating point, an integer included.
 * One command procedure, whose client data is the kind.
 */

const NumberKind integerKind = {"integer", "an integer", ReadInteger,
    {"::ka::util::integer ?-min n? ?-max n? value", boundNames, IsInteger,
     "an integer"}};
const NumberKind doubleKind = {"double", "a number", ReadNumber,
    {"::ka::util::double ?-min x? ?-max x? value", boundNames, IsNumber,
     "a number"}};

int
NumberValidatorCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    return CheckNumber(interp, objc, objv,
	    *static_cast<const NumberKind *>(clientData));
}

/*
 * ::ka::util::boolean value --
 *	Any of Tcl's boolean words (or prefixes of them), 0 or 1: what
 *	"string is boolean" accepts, which is the conversion of the type
 *	registered as "boolean" (numbers other than 0 and 1 are refused,
 *	unlike Tcl_GetBooleanFromObj).
 */

int
BooleanValidatorCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    static const Tcl_ObjType *const booleanType = Tcl_GetObjType("boolean");

    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "value");
	return TCL_ERROR;
    }
    if (Tcl_ConvertToType(NULL, objv[1], booleanType) != TCL_OK) {
	return Refuse(interp, "boolean", "a boolean");
    }
    return Accept(interp);
}

/*
 * ::ka::util::oneof words value --
 *	Exactly one of a list of words, at least one.
 */

int
OneofValidatorCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    int count, length;
    Tcl_Obj **words;

    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "words value");
	return TCL_ERROR;
    }
    if (Tcl_ListObjGetElements(interp, objv[1], &count, &words) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count == 0) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"bad words \"\": must be a list of one word or more", -1));
	Tcl_SetErrorCode(interp, "VESK", "VALUE", "ARGUMENT", "words", NULL);
	return TCL_ERROR;
    }
    const char *value = Tcl_GetStringFromObj(objv[2], &length);
    for (int i = 0; i < count; i++) {
	int wordLength;
	const char *word = Tcl_GetStringFromObj(words[i], &wordLength);

	if (wordLength == length && std::memcmp(word, value, length) == 0) {
	    return Accept(interp);
	}
    }
    std::string expected;
    if (count > 1) {
	expected = "one of ";
	for (int i = 0; i < count - 1; i++) {
	    expected += i > 0 ? ", " : "";
	    expected += Tcl_GetString(words[i]);
	}
	expected += " or ";
    }
    expected += Tcl_GetString(words[count - 1]);
    return Refuse(interp, "oneof", expected);
}

/*
 * ::ka::util::tcllist ?-length n? value --
 *	A well-formed list, optionally of a given number of elements.
 */

int
TcllistValidatorCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    static const char *const names[] = {"-length", NULL};
    static const Switches switches = {"::ka::util::tcllist ?-length n? value",
	names, IsCount, "a count"};
    Tcl_Obj *lengthObj = NULL;
    int length;

    if (ReadSwitches(interp, objc, objv, switches, &lengthObj) != TCL_OK) {
	return TCL_ERROR;
    }
    if (Tcl_ListObjLength(NULL, objv[objc - 1], &length) != TCL_OK) {
	return Refuse(interp, "tcllist", "a list");
    }
    if (lengthObj != NULL) {
	std::string wanted = CountOf(lengthObj);

	if (wanted != std::to_string(length)) {
	    return Refuse(interp, "tcllist", "a list of " + wanted
		    + (wanted == "1" ? " element" : " elements"));
	}
    }
    return Accept(interp);
}
