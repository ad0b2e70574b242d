// The scripting object `pc` (also `pm`) over a context, and the run of one script in this thread.
// The reference resolver comes in from the caller, so the test worker's bundle does without it.
import { createScriptConsole } from './console';
import { copyEntries, readEntry, writeEntry } from './maps';
import { messageOf, type ExecutionDirective, type ScriptContext, type ScriptKind, type ScriptResult, type TestOutcome } from './types';

export interface TestApi {
  expect: unknown;
  createResponse(response: ScriptContext['response']): unknown;
  bodyText(response: ScriptContext['response']): string;
}

// A script calling `pc.test` in a loop would otherwise grow the result until the worker runs out of
// memory. Past the limit the tests still run; one closing entry says how many more there were and
// fails when any of them failed, so a failure is never hidden by the cut.
export const MAX_TESTS = 10_000;

function testOverflow() {
  let more = 0;
  let failed = 0;
  let firstError: string | undefined;
  return {
    record(outcome: TestOutcome) {
      more += 1;
      if (!outcome.passed) {
        failed += 1;
        if (firstError === undefined) firstError = `${outcome.name}: ${outcome.error ?? ''}`;
      }
    },
    close(tests: TestOutcome[]): TestOutcome[] {
      const list = [...tests];
      if (more === 0) return list;
      const name = `${more} more tests not listed (${failed} failed)`;
      list.push(failed === 0 ? { name, passed: true } : { name, passed: false, error: firstError ?? '' });
      return list;
    },
  };
}

const str = (v: unknown) => (v === undefined || v === null ? '' : String(v));

/** Resolves references in `text` against the given name → value pairs (generators on). */
export type ReplaceIn = (values: Map<string, string>, text: string | null | undefined) => string;

/** Runs `script` against `context` (its maps are written in place); never throws. */
export function runScriptWith(kind: ScriptKind, script: string, context: ScriptContext, testApi?: TestApi, replaceIn?: ReplaceIn): ScriptResult {
  const logs: string[] = [];
  const tests: TestOutcome[] = [];
  const overflow = testOverflow();
  const environment = context.environment ?? {};
  const collectionVariables = context.collectionVariables ?? {};
  const data = context.iterationData ?? null;
  let directive: ExecutionDirective | undefined;
  const map = (target: Record<string, unknown>) => ({
    get: (name: string) => readEntry(target, name),
    set: (name: string, value: unknown) => writeEntry(target, name, value),
  });
  const pc: Record<string, unknown> = {
    environment: map(environment),
    collectionVariables: map(collectionVariables),
    iterationData: {
      get: (name: string) => readEntry(data, name),
      toObject: () => {
        const copy: Record<string, unknown> = {};
        copyEntries(data, copy);
        return copy;
      },
    },
    execution: {
      setNextRequest: (name: unknown) => {
        directive = { type: 'setNextRequest', nextRequestName: str(name) };
      },
      skipRequest: () => {
        directive = { type: 'skipRequest' };
      },
      abort: () => {
        directive = { type: 'abort' };
      },
    },
  };
  const isTest = kind === 'testScript';
  if (!isTest && replaceIn) {
    pc.variables = {
      // Copies of the maps as they are now: collection < environment < data row; no global scope.
      replaceIn: (text: unknown) => {
        const values = new Map<string, string>();
        for (const scope of [collectionVariables, environment, data ?? {}])
          for (const key of Object.keys(scope)) values.set(key, str(scope[key]));
        return replaceIn(values, text === undefined || text === null ? text : String(text));
      },
    };
  } else if (testApi) {
    pc.test = (name: unknown, fn: unknown) => {
      const label = str(name);
      let outcome: TestOutcome;
      try {
        if (typeof fn === 'function') fn();
        outcome = { name: label, passed: true };
      } catch (err) {
        outcome = { name: label, passed: false, error: messageOf(err) };
      }
      if (tests.length < MAX_TESTS) tests.push(outcome);
      else overflow.record(outcome);
    };
    pc.expect = testApi.expect;
    pc.response = testApi.createResponse(context.response);
  }
  const scriptConsole = createScriptConsole(logs);
  const params = isTest ? ['pc', 'pm', 'console', 'responseBody'] : ['pc', 'pm', 'console'];
  let scriptError: string | undefined;
  try {
    // A semicolon after the directive, so a script that starts with "(" or "[" is not read as a call.
    const fn = new Function(...params, '"use strict";\n' + script) as (...a: unknown[]) => unknown;
    if (isTest) fn(pc, pc, scriptConsole, testApi ? testApi.bodyText(context.response) : '');
    else fn(pc, pc, scriptConsole);
  } catch (err) {
    scriptError = messageOf(err);
  }
  // Built after the script with ordinary built-ins: a script that breaks them ends in the worker's
  // error event rather than in a half-made result.
  const result: ScriptResult = { logs: [...logs], environment, collectionVariables };
  if (isTest) result.tests = overflow.close(tests);
  if (directive) result.executionDirective = { ...directive };
  if (scriptError !== undefined) result.scriptError = scriptError;
  return result;
}
