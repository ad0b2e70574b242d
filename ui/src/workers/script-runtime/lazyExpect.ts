// chai's `expect` for scripts, without evaluating chai while every step surely passes. An assertion
// starts as a record of its chain; a step that is not one of the few simple ones below, or that
// might fail, makes the real chai assertion, replays the chain on it and goes on there, so every
// result, error and message is chai's own. Evaluating chai costs a fresh worker more than the rest
// of its start.
type ChaiExpect = (value: unknown, message?: string) => object;

// Words that only read on in chai: they return the assertion unchanged.
const CHAINS = new Set(['to', 'be', 'been', 'is', 'and', 'has', 'have', 'with', 'that', 'which', 'at', 'of', 'same', 'but', 'does', 'still', 'also']);
// Property assertions, each a check of the subject; under `not` the check is reversed.
const CHECKS: Record<string, (v: unknown) => boolean> = {
  true: (v) => v === true,
  false: (v) => v === false,
  null: (v) => v === null,
  undefined: (v) => v === undefined,
  ok: (v) => !!v,
};
const EQUAL = new Set(['equal', 'equals', 'eq']);
const ORDER: Record<string, (a: number, b: number) => boolean> = {
  above: (a, b) => a > b,
  gt: (a, b) => a > b,
  greaterThan: (a, b) => a > b,
  below: (a, b) => a < b,
  lt: (a, b) => a < b,
  lessThan: (a, b) => a < b,
  least: (a, b) => a >= b,
  gte: (a, b) => a >= b,
  greaterThanOrEqual: (a, b) => a >= b,
  most: (a, b) => a <= b,
  lte: (a, b) => a <= b,
  lessThanOrEqual: (a, b) => a <= b,
};

type Step = { get: PropertyKey } | { call: PropertyKey; args: unknown[] };

/** One assertion of the chain as chai would hold it: its subject and `not`, or chai's own. */
interface State {
  steps: Step[];
  value: unknown;
  negate: boolean;
  real: object | null;
}

const own = Object.prototype.hasOwnProperty;
const isPlainData = (v: unknown): v is object => {
  if (v === null || typeof v !== 'object') return false;
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === Array.prototype || proto === null;
};

function assertion(chai: () => ChaiExpect, subject: unknown, message: string | undefined, state: State): object {
  // chai's assertion in the state of this one: the chain replayed on a fresh one.
  const toReal = (): object => {
    if (state.real) return state.real;
    let a: unknown = message === undefined ? chai()(subject) : chai()(subject, message);
    for (const step of state.steps) {
      if ('get' in step) a = Reflect.get(a as object, step.get);
      else a = Reflect.apply(Reflect.get(a as object, step.call) as (...x: unknown[]) => unknown, a, step.args);
    }
    state.real = a as object;
    return state.real;
  };
  // chai makes a new assertion at each step, with the flags of the one it came from (which a step
  // such as `not` or `property` also changes).
  const next = (step: Step, change?: () => void): object => {
    state.steps.push(step);
    change?.();
    return assertion(chai, subject, message, { steps: [...state.steps], value: state.value, negate: state.negate, real: null });
  };
  const method =
    (name: string, passes: (args: unknown[]) => boolean, change?: (args: unknown[]) => void) =>
    (...args: unknown[]): unknown => {
      if (state.real || !passes(args)) {
        const real = toReal();
        return Reflect.apply(Reflect.get(real, name) as (...x: unknown[]) => unknown, real, args);
      }
      return next({ call: name, args }, change && (() => change(args)));
    };
  const target = {};
  const forward = <K extends keyof ProxyHandler<object>>(trap: K) =>
    ((_t: object, ...rest: unknown[]) => (Reflect[trap as keyof typeof Reflect] as (...x: unknown[]) => unknown)(toReal(), ...rest)) as NonNullable<ProxyHandler<object>[K]>;
  return new Proxy(target, {
    get(_t, name) {
      if (!state.real && typeof name === 'string') {
        if (CHAINS.has(name)) return next({ get: name });
        if (name === 'not') return next({ get: name }, () => (state.negate = true));
        const check = CHECKS[name];
        if (check && check(state.value) !== state.negate) return next({ get: name });
        if (EQUAL.has(name)) return method(name, (args) => args.length === 1 && (state.value === args[0]) !== state.negate);
        const order = ORDER[name];
        if (order)
          return method(name, (args) => args.length === 1 && typeof state.value === 'number' && typeof args[0] === 'number' && order(state.value, args[0]) !== state.negate);
        if (name === 'property')
          return method(
            name,
            (args) => {
              const v = state.value;
              if (state.negate || args.length < 1 || args.length > 2 || typeof args[0] !== 'string' || !isPlainData(v)) return false;
              const d = own.call(v, args[0]) ? Object.getOwnPropertyDescriptor(v, args[0]) : undefined;
              return !!d && 'value' in d && (args.length === 1 || d.value === args[1]);
            },
            (args) => (state.value = (state.value as Record<string, unknown>)[args[0] as string]),
          );
      }
      return Reflect.get(toReal(), name);
    },
    set: forward('set'),
    has: forward('has'),
    deleteProperty: forward('deleteProperty'),
    defineProperty: forward('defineProperty'),
    ownKeys: forward('ownKeys'),
    getOwnPropertyDescriptor: (_t, name) => {
      const d = Reflect.getOwnPropertyDescriptor(toReal(), name);
      // A proxy may not report a property that its target lacks as non-configurable.
      if (d && !d.configurable && !Reflect.getOwnPropertyDescriptor(target, name)) Reflect.defineProperty(target, name, d);
      return d;
    },
    getPrototypeOf: forward('getPrototypeOf'),
    setPrototypeOf: forward('setPrototypeOf'),
    isExtensible: () => Reflect.isExtensible(target),
    preventExtensions: () => Reflect.preventExtensions(target),
  });
}

/** An `expect` that behaves as chai's and evaluates chai only when a step needs it. */
export function lazyExpect(chai: () => ChaiExpect): (value: unknown, message?: string) => object {
  const expect = (value: unknown, message?: string) => assertion(chai, value, message, { steps: [], value, negate: false, real: null });
  // expect.fail and the rest of chai's expect's own members are chai's.
  return new Proxy(expect, {
    get: (_t, name) => Reflect.get(chai(), name),
    set: (_t, name, v) => Reflect.set(chai(), name, v),
    has: (_t, name) => Reflect.has(chai(), name),
  });
}
