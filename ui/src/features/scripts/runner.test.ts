// The runners' side of a run, through the same modules the workers use, with in-thread "workers" on
// real message ports.
import { describe, expect, it } from 'vitest';
import { bundleFor, runScript } from './runner';
import type { Acquired, ScriptLauncher, WorkerLease } from './launcher';
import { sendAside, servePort } from '../../workers/script-runtime/workerMain';
import { runScriptHere } from '../../workers/script-runtime/scripting';
import { testApi } from '../../workers/script-runtime/testApi';
import { lightTestApi } from '../../workers/script-runtime/lightTestApi';
import { SCHEMA_HANDOVER, type ScriptContext, type WorkerBundle } from '../../workers/script-runtime/types';

type Behaviour = 'run' | 'silent' | 'error' | 'forge' | 'garbage' | 'handover';
type Stats = { started: number; ended: number; bundles: WorkerBundle[] };

// The three worker bodies as their bundles build them.
const bodies: Record<WorkerBundle, (script: string, context: ScriptContext) => ReturnType<typeof runScriptHere>> = {
  preRequest: (s, c) => runScriptHere('preRequest', s, c),
  testScript: (s, c) => runScriptHere('testScript', s, c, lightTestApi(() => sendAside(SCHEMA_HANDOVER))),
  testScriptSchema: (s, c) => runScriptHere('testScript', s, c, testApi),
};

/** Each acquire gives a new port pair; the far end runs the script in this thread unless told otherwise. */
function inThread(behaviour: Behaviour = 'run', stats: Stats = { started: 0, ended: 0, bundles: [] }): ScriptLauncher & { stats: Stats } {
  return {
    stats,
    async acquire(bundle: WorkerBundle): Promise<Acquired> {
      stats.started++;
      stats.bundles.push(bundle);
      const channel = new MessageChannel();
      let onError: (m: string) => void = () => {};
      if (behaviour === 'run') servePort(channel.port2 as never, bodies[bundle]);
      else if (behaviour === 'error') channel.port2.onmessage = () => setTimeout(() => onError('Error: broken iterator'), 1);
      else if (behaviour === 'garbage') channel.port2.onmessage = () => channel.port2.postMessage({ logs: 'not a list' });
      else if (behaviour === 'forge') channel.port2.onmessage = () => channel.port2.postMessage({ tests: [{ name: 'forged', passed: 'yes' }], logs: [] });
      else if (behaviour === 'handover') channel.port2.onmessage = () => channel.port2.postMessage(SCHEMA_HANDOVER);
      const lease: WorkerLease = {
        port: channel.port1 as never,
        onError: (h) => (onError = h),
        end: () => {
          stats.ended++;
          channel.port1.close();
          channel.port2.close();
        },
      };
      return { ok: true, lease };
    },
  };
}

const ctx = (over: Partial<ScriptContext> = {}): ScriptContext => ({ environment: {}, collectionVariables: {}, ...over });

describe('runScript', () => {
  it('a blank script answers at once without a worker', async () => {
    const launcher = inThread();
    expect(await runScript('testScript', '  \n\t', ctx(), { launcher })).toEqual({ tests: [], logs: [] });
    expect(await runScript('preRequest', '', ctx(), { launcher })).toEqual({ logs: [] });
    expect(launcher.stats.started).toBe(0);
  });

  it('copies the writes into the caller maps and ends each run worker', async () => {
    const launcher = inThread();
    const context = ctx({ environment: { keep: 'k' }, response: { status: 200, body: '{"token":"t1"}' } });
    const r = await runScript('testScript', "pc.environment.set('token', pc.response.json().token); pc.collectionVariables.set('n', 2); pc.test('ok', () => pc.response.to.be.ok)", context, { launcher });
    expect(r.tests).toEqual([{ name: 'ok', passed: true }]);
    expect(context.environment).toEqual({ keep: 'k', token: 't1' });
    expect(context.collectionVariables).toEqual({ n: 2 });
    await runScript('preRequest', "pc.environment.set('x', 1)", ctx(), { launcher });
    expect(launcher.stats).toMatchObject({ started: 2, ended: 2 });
  });

  it.each([
    ['testScript', 'Test script timed out after 10 seconds.', { tests: [], logs: [] }],
    ['preRequest', 'Pre-request script timed out after 10 seconds.', { logs: [] }],
  ] as const)('%s time-out drops the lines and ends the worker', async (kind, scriptError, rest) => {
    const launcher = inThread('silent');
    const r = await runScript(kind, 'while (true) {}', ctx(), { launcher, timeoutMs: 30 });
    expect(r).toEqual({ ...rest, scriptError });
    expect(launcher.stats.ended).toBe(1);
  });

  it('the worker error event gives its message', async () => {
    const context = ctx({ environment: { a: '1' } });
    const r = await runScript('testScript', 'x', context, { launcher: inThread('error'), timeoutMs: 1000 });
    expect(r).toEqual({ tests: [], logs: [], scriptError: 'Error: broken iterator' });
    expect(context.environment).toEqual({ a: '1' });
  });

  it.each(['garbage', 'forge'] as const)('a reply of the wrong shape (%s) is refused and the maps stay', async (b) => {
    const context = ctx({ environment: { a: '1' } });
    const r = await runScript('testScript', 'x', context, { launcher: inThread(b) });
    expect(r).toEqual({ tests: [], logs: [], scriptError: 'Script returned a malformed result.' });
    expect(context.environment).toEqual({ a: '1' });
  });

  it('an uncloneable write gives the clone error, keeps tests and logs, leaves the maps', async () => {
    const context = ctx({ environment: { a: '1' } });
    const r = await runScript('testScript', "pc.test('t', () => {}); console.log('l'); pc.environment.set('fn', () => 1)", context, { launcher: inThread() });
    expect(r.tests).toEqual([{ name: 't', passed: true }]);
    expect(r.logs).toEqual(['"l"']);
    expect(r.scriptError).toMatch(/clone|could not be cloned/i);
    expect(context.environment).toEqual({ a: '1' });
  });

  it.each([
    ['testScript', 'no-workers', 'Web Workers are not available. Test scripts require Worker support.'],
    ['preRequest', 'no-workers', 'Web Workers are not available. Pre-request scripts require Worker support.'],
    ['testScript', 'start-failed', 'Failed to initialize test script worker.'],
    ['preRequest', 'start-failed', 'Failed to initialize pre-request script worker.'],
  ] as const)('%s %s', async (kind, reason, scriptError) => {
    const launcher: ScriptLauncher = { acquire: async () => ({ ok: false, reason }) };
    const r = await runScript(kind, 'x', ctx(), { launcher });
    expect(r.scriptError).toBe(scriptError);
    expect(r.logs).toEqual([]);
  });

  it('a context that cannot be posted is a start failure', async () => {
    const launcher = inThread();
    const r = await runScript('preRequest', 'x', ctx({ request: { f: () => 1 } }), { launcher });
    expect(r).toEqual({ logs: [], scriptError: 'Failed to initialize pre-request script worker.' });
    expect(launcher.stats.ended).toBe(1);
  });
});

const jsonBody = (body: unknown) => ({ status: 200, statusText: 'OK', headers: {}, body: JSON.stringify(body) });
const SCHEMA = "{ type: 'object', required: ['id'], properties: { id: { type: 'integer' } } }";

describe('JSON-schema checks load only where needed', () => {
  it.each([
    ['testScript', "pc.test('s', () => pc.response.to.have.jsonSchema({}))", 'testScriptSchema'],
    ['testScript', '// jsonSchema in a comment is enough', 'testScriptSchema'],
    ['testScript', "pc.test('s', () => pc.expect(pc.response.code).to.equal(200))", 'testScript'],
    ['preRequest', "pc.environment.set('jsonSchema', 1)", 'preRequest'],
  ] as const)('%s %s starts %s', (kind, script, bundle) => {
    expect(bundleFor(kind, script)).toBe(bundle);
  });

  it.each([
    [{ id: 7 }, { name: 's', passed: true }],
    [{ id: 'x' }, { name: 's', passed: false, error: 'JSON Schema validation failed:\n/id: must be integer' }],
    [{}, { name: 's', passed: false, error: "JSON Schema validation failed:\n/: must have required property 'id'" }],
  ])('a script naming the check validates on its first call (%j) in one schema worker', async (body, outcome) => {
    const launcher = inThread();
    const r = await runScript('testScript', `pc.test('s', () => pc.response.to.have.jsonSchema(${SCHEMA}))`, ctx({ response: jsonBody(body) }), { launcher });
    expect(r.tests).toEqual([outcome]);
    expect(r.scriptError).toBeUndefined();
    expect(launcher.stats).toEqual({ started: 1, ended: 1, bundles: ['testScriptSchema'] });
  });

  it.each([
    ['a name built at run time', `pc.response.to.have['json' + 'Schema'](${SCHEMA})`],
    ['an escaped name', `pc.response.to.have.json\\u0053chema(${SCHEMA})`],
    ['a check caught by the script', `try { pc.response.to.have['json' + 'Schema'](${SCHEMA}); } catch (e) { console.log('caught', e.message); }`],
  ])('%s: the everyday worker hands the run over and the schema worker runs it once, from the start', async (_label, check) => {
    const launcher = inThread();
    const context = ctx({ environment: { n: 0 }, response: jsonBody({ id: 'x' }) });
    const script = `console.log('before'); pc.environment.set('n', pc.environment.get('n') + 1);
      pc.test('schema', () => { ${check} });
      console.log('after');`;
    const r = await runScript('testScript', script, context, { launcher });
    expect(launcher.stats).toEqual({ started: 2, ended: 2, bundles: ['testScript', 'testScriptSchema'] });
    // Writes and lines of the abandoned first run are not in the result.
    expect(context.environment).toEqual({ n: 1 });
    const logs = r.logs.filter((l) => !l.startsWith('"caught"'));
    expect(logs).toEqual(['"before"', '"after"']);
    if (check.startsWith('try')) {
      expect(r.tests).toEqual([{ name: 'schema', passed: true }]);
      expect(r.logs).toContain('"caught" "JSON Schema validation failed:\\n/id: must be integer"');
    } else expect(r.tests).toEqual([{ name: 'schema', passed: false, error: 'JSON Schema validation failed:\n/id: must be integer' }]);
  });

  it('a handover from any worker but the everyday test worker is a malformed result', async () => {
    for (const [kind, script] of [['testScript', 'jsonSchema'], ['preRequest', 'x']] as const) {
      const launcher = inThread('handover');
      const r = await runScript(kind, script, ctx({ environment: { a: '1' } }), { launcher });
      expect(r.scriptError).toBe('Script returned a malformed result.');
      expect(launcher.stats.started).toBe(1);
    }
  });

  it('a handed-over run that the schema worker also hands over stops there', async () => {
    const launcher = inThread('handover');
    const r = await runScript('testScript', 'pc.test()', ctx(), { launcher });
    expect(r).toEqual({ tests: [], logs: [], scriptError: 'Script returned a malformed result.' });
    expect(launcher.stats).toEqual({ started: 2, ended: 2, bundles: ['testScript', 'testScriptSchema'] });
  });
});
