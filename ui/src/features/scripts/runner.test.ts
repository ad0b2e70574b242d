// The runners' side of a run, through the same modules the workers use, with in-thread "workers" on
// real message ports.
import { describe, expect, it } from 'vitest';
import { runScript } from './runner';
import type { Acquired, ScriptLauncher, WorkerLease } from './launcher';
import { servePort } from '../../workers/script-runtime/workerMain';
import { runScriptHere } from '../../workers/script-runtime/scripting';
import { testApi } from '../../workers/script-runtime/testApi';
import type { ScriptContext, ScriptKind } from '../../workers/script-runtime/types';

type Behaviour = 'run' | 'silent' | 'error' | 'forge' | 'garbage';

/** Each acquire gives a new port pair; the far end runs the script in this thread unless told otherwise. */
function inThread(behaviour: Behaviour = 'run', stats = { started: 0, ended: 0 }): ScriptLauncher & { stats: typeof stats } {
  return {
    stats,
    async acquire(kind: ScriptKind): Promise<Acquired> {
      stats.started++;
      const channel = new MessageChannel();
      let onError: (m: string) => void = () => {};
      if (behaviour === 'run') servePort(channel.port2 as never, (s, c) => runScriptHere(kind, s, c, kind === 'testScript' ? testApi : undefined));
      else if (behaviour === 'error') channel.port2.onmessage = () => setTimeout(() => onError('Error: broken iterator'), 1);
      else if (behaviour === 'garbage') channel.port2.onmessage = () => channel.port2.postMessage({ logs: 'not a list' });
      else if (behaviour === 'forge') channel.port2.onmessage = () => channel.port2.postMessage({ tests: [{ name: 'forged', passed: 'yes' }], logs: [] });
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
    expect(launcher.stats).toEqual({ started: 2, ended: 2 });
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
