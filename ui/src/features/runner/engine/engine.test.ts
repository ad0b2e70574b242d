import { describe, expect, it } from 'vitest';
import type { Collection, Environment, Request } from '../../../model/types';
import type { RunResponse, EngineResult, ScriptContext, ScriptRunResult } from '../types';
import { runCollection, type EngineDeps } from './engine';
import { createStopController } from './stopController';
import { buildRunSequence } from './sequence';

function req(id: string, extra: Partial<Request> = {}): Request {
  return { id, name: id, method: 'GET', url: `http://h/${id}`, params: [], headers: [], body: { type: 'none' } as Request['body'], ...extra };
}

function collection(requests: Request[], extra: Partial<Collection> = {}): Collection {
  return { id: 'c', name: 'C', workspaceId: 'w', requests, folders: [], ...extra };
}

const ok = (status = 200): RunResponse => ({ status, statusText: String(status), headers: {}, body: '', time: 1, size: 0 });

type Script = (ctx: ScriptContext) => ScriptRunResult | void;

/** A world of fake sends and scripts: scripts are looked up by their text. */
function world(opts: { statuses?: Record<string, number[]>; scripts?: Record<string, Script> } = {}) {
  const log: string[] = [];
  const sent: { id: string; env: Environment | null; coll: Record<string, string>; data: Record<string, string> }[] = [];
  const sleeps: number[] = [];
  const envWrites: [string, string][] = [];
  const collWrites: Record<string, string>[] = [];
  const calls = new Map<string, number>();
  const run = (kind: string) => async (script: string, ctx: ScriptContext): Promise<ScriptRunResult> => {
    log.push(`${kind}:${ctx.request.id}`);
    return opts.scripts?.[script]?.(ctx) ?? { logs: [] };
  };
  const deps: EngineDeps = {
    async send(request, env, requestId, args) {
      const n = calls.get(request.id) ?? 0;
      calls.set(request.id, n + 1);
      log.push(`send:${request.id}`);
      sent.push({ id: requestId, env, coll: Object.fromEntries(args.collectionVariables.map((v) => [v.key, v.value])), data: args.dataVariables });
      const list = opts.statuses?.[request.id];
      return { response: ok(list ? list[Math.min(n, list.length - 1)] : 200) };
    },
    runPreRequestScript: run('pre'),
    runTestScript: run('test'),
    resolveUrl: (r, env) => r.url.replace('{{host}}', env?.variables.find((v) => v.key === 'host')?.value ?? ''),
    writeEnvironment: (k, v) => envWrites.push([k, v]),
    writeCollectionVariables: (c) => collWrites.push(c),
    sleep: async (ms) => {
      sleeps.push(ms);
      log.push(`sleep:${ms}`);
    },
  };
  return { deps, log, sent, sleeps, envWrites, collWrites };
}

async function go(c: Collection, w: ReturnType<typeof world>, options = {}, env: Environment | null = null) {
  const results: EngineResult[] = [];
  const stop = createStopController();
  const outcome = await runCollection(c, env, (r) => results.push(r), options, stop, w.deps);
  return { outcome, results };
}

describe('order and sequence', () => {
  it('collection order: root requests, then folders depth first; ids name the holding folder', () => {
    const c = collection([req('r1')], {
      folders: [
        { id: 'f1', name: 'F1', requests: [req('a')], folders: [{ id: 'f2', name: 'F2', requests: [req('b')], folders: [] }] },
        { id: 'f3', name: 'F3', requests: [req('d')], folders: [] },
      ],
    });
    const seq = buildRunSequence(c);
    expect(seq.map((s) => [s.id, s.folderPath.join('/'), s.position, s.enabled])).toEqual([
      ['c-r1', '', 0, true],
      ['c-f1-a', 'F1', 1, true],
      ['c-f2-b', 'F1/F2', 2, true],
      ['c-f3-d', 'F3', 3, true],
    ]);
  });
  it.each([
    [{ requestIds: ['b', 'zz', 'a'] }, ['b', 'a']],
    [{ folderId: 'f' }, ['b']],
    [{}, ['a', 'b']],
  ])('request list for %j', async (options, order) => {
    const c = collection([req('a')], { folders: [{ id: 'f', name: 'F', requests: [req('b')], folders: [] }] });
    const w = world();
    const { results } = await go(c, w, options);
    expect(results.map((r) => r.requestId)).toEqual(order);
  });
});

describe('delay', () => {
  it('none before the first request of the run, before every other one', async () => {
    const w = world();
    await go(collection([req('a'), req('b')]), w, { delayMs: 50, dataRows: [{}, {}] });
    expect(w.log).toEqual(['send:a', 'sleep:50', 'send:b', 'sleep:50', 'send:a', 'sleep:50', 'send:b']);
  });
});

describe('retries', () => {
  it.each([
    ['always 500, 2 retries', [500], 2, 3, 2],
    ['500 then 200', [500, 200], 2, 2, 1],
    ['no retries', [500], 0, 1, 0],
    ['status 0 is retried', [0, 0, 201], 3, 3, 2],
  ])('%s', async (_n, statuses, retryCount, sends, attempt) => {
    const w = world({ statuses: { a: statuses } });
    const { results } = await go(collection([req('a')]), w, { retryCount, retryDelayMs: 1000 });
    expect(w.sent.length).toBe(sends);
    expect(w.sleeps).toEqual(Array(sends - 1).fill(1000));
    expect(results).toHaveLength(1);
    expect(results[0].retryCount).toBe(attempt);
  });
  it('no wait between attempts when the retry delay is 0', async () => {
    const w = world({ statuses: { a: [500] } });
    await go(collection([req('a')]), w, { retryCount: 2, retryDelayMs: 0 });
    expect(w.sleeps).toEqual([]);
  });
});

describe('directives', () => {
  const directive = (d: ScriptRunResult['executionDirective']): Script => () => ({ logs: [], executionDirective: d });
  it('pre-request abort records a skipped script_error result and stops the run', async () => {
    const w = world({ scripts: { abort: directive({ type: 'abort' }) } });
    const { results, outcome } = await go(collection([req('a'), req('b', { preRequestScript: 'abort' }), req('c')]), w);
    expect(outcome).toEqual({ completed: false, stoppedByUser: true });
    expect(results.map((r) => r.requestId)).toEqual(['a', 'b']);
    expect(results[1]).toMatchObject({
      skipped: true,
      errorCategory: 'script_error',
      response: { status: 0, statusText: 'Aborted by pre-request script', headers: {}, body: null, time: 0, size: 0 },
    });
  });
  it('pre-request skipRequest leaves no result; test skipRequest keeps it and skips the failure stop', async () => {
    const w = world({ statuses: { b: [500] }, scripts: { skip: directive({ type: 'skipRequest' }) } });
    const c = collection([req('a', { preRequestScript: 'skip' }), req('b', { testScript: 'skip' }), req('c')]);
    const { results, outcome } = await go(c, w, { stopOnFailure: true });
    expect(results.map((r) => r.requestId)).toEqual(['b', 'c']);
    expect(outcome.completed).toBe(true);
  });
  it('pre-request setNextRequest to itself loops 2n times, then sends', async () => {
    const w = world({ scripts: { self: directive({ type: 'setNextRequest', nextRequestName: 'a' }) } });
    const { results, outcome } = await go(collection([req('a', { preRequestScript: 'self' }), req('b')]), w);
    expect(w.log.filter((l) => l === 'pre:a')).toHaveLength(5);
    expect(results.map((r) => r.requestId)).toEqual(['a', 'b']);
    expect(outcome.completed).toBe(true);
  });
  it('pre-request setNextRequest jumps without sending; an unknown name is ignored', async () => {
    const w = world({
      scripts: {
        jump: directive({ type: 'setNextRequest', nextRequestName: 'c' }),
        nowhere: directive({ type: 'setNextRequest', nextRequestName: 'nope' }),
      },
    });
    const { results } = await go(collection([req('a', { preRequestScript: 'jump' }), req('b'), req('c', { preRequestScript: 'nowhere' })]), w);
    expect(results.map((r) => r.requestId)).toEqual(['c']);
  });
  it('test setNextRequest beyond the limit ends the run as stopped', async () => {
    const w = world({ scripts: { loop: directive({ type: 'setNextRequest', nextRequestName: 'a' }) } });
    const { results, outcome } = await go(collection([req('a', { testScript: 'loop' }), req('b')]), w, { dataRows: [{}, {}] });
    // Four jumps are allowed (2 × 2 requests); the fifth ends the run before the next iteration.
    expect(results).toHaveLength(5);
    expect(outcome).toEqual({ completed: false, stoppedByUser: true });
  });
  it('test abort ends the run after its result', async () => {
    const w = world({ scripts: { abort: directive({ type: 'abort' }) } });
    const { results, outcome } = await go(collection([req('a', { testScript: 'abort' }), req('b')]), w);
    expect(results.map((r) => r.requestId)).toEqual(['a']);
    expect(outcome.stoppedByUser).toBe(true);
  });
  it('stopOnFailure ends the run after a failed result; no later iteration starts', async () => {
    const w = world({ statuses: { b: [404] } });
    const { results, outcome } = await go(collection([req('a'), req('b'), req('c')]), w, { stopOnFailure: true, dataRows: [{}, {}] });
    expect(results.map((r) => r.requestId)).toEqual(['a', 'b']);
    expect(outcome.stoppedByUser).toBe(true);
  });
  it('a script error is recorded and the run goes on', async () => {
    const w = world({ scripts: { bad: () => ({ logs: [], scriptError: 'x is not defined' }) } });
    const { results, outcome } = await go(collection([req('a', { testScript: 'bad' }), req('b')]), w);
    expect(results[0].errorCategory).toBe('script_error');
    expect(outcome.completed).toBe(true);
  });
});

describe('stop checkpoints', () => {
  // Stop is pressed at each point the run waits; the run ends at the next check, sending nothing more.
  it.each([
    ['during the delay before it', 'sleep', 0, { delayMs: 10 }],
    ['during a send', 'send', 1, {}],
    ['during a retry wait', 'retry', 1, { retryCount: 2, retryDelayMs: 5 }],
    ['during the pre-request script', 'pre', 0, {}],
    ['during the test script', 'test', 1, {}],
  ])('%s', async (_n, at, sends, options) => {
    const stop = createStopController();
    const w = world({ statuses: { a: [500] } });
    const base = w.deps;
    const deps: EngineDeps = {
      ...base,
      send: async (...args) => {
        const r = await base.send(...args);
        if (at === 'send' && args[0].id === 'a') stop.stop();
        return r;
      },
      sleep: async (ms, s) => {
        await base.sleep!(ms, s);
        if (at === 'sleep' || at === 'retry') stop.stop();
      },
      runPreRequestScript: async (s, ctx) => {
        if (at === 'pre') stop.stop();
        return base.runPreRequestScript!(s, ctx);
      },
      runTestScript: async (s, ctx) => {
        if (at === 'test') stop.stop();
        return base.runTestScript!(s, ctx);
      },
    };
    const c = collection([req('z'), req('a', { preRequestScript: 'p', testScript: 't' }), req('b')]);
    const results: EngineResult[] = [];
    const outcome = await runCollection(c, null, (r) => results.push(r), options, stop, deps);
    expect(outcome).toEqual({ completed: false, stoppedByUser: true });
    expect(w.sent.filter((s) => s.id === 'a')).toHaveLength(sends);
    expect(w.sent.some((s) => s.id === 'b')).toBe(false);
    // The test script's own result is still recorded; a stop before it records nothing for that request.
    expect(results.some((r) => r.requestId === 'a')).toBe(at === 'test');
  });
  it('a stop before the run starts sends nothing', async () => {
    const stop = createStopController();
    stop.stop();
    const w = world();
    expect(await runCollection(collection([req('a')]), null, () => undefined, {}, stop, w.deps)).toEqual({ completed: false, stoppedByUser: true });
    expect(w.sent).toEqual([]);
  });
});

describe('variables between requests', () => {
  const env: Environment = {
    id: 'e',
    name: 'E',
    variables: [
      { id: '1', key: 'host', value: 'h1', enabled: true },
      { id: '2', key: 'off', value: 'x', enabled: false },
      { id: '3', key: 'secret', value: 'hunter22', enabled: true, type: 'secret' },
      { id: '4', key: 'short', value: 'abcd', enabled: true, type: 'secret' },
    ],
  };
  it('a token set by one test script is sent with the next request (new keys appended)', async () => {
    const w = world({
      scripts: {
        login: (ctx) => {
          ctx.environment.token = 'T1';
          ctx.environment.host = 'h2';
          ctx.collectionVariables.user = 'u';
          return { logs: [] };
        },
      },
    });
    const c = collection([req('login', { testScript: 'login' }), req('me')], { variables: [{ id: 'v', key: 'base', value: 'b' }] });
    await go(c, w, {}, env);
    const me = w.sent[1];
    expect(me.env?.variables.map((v) => [v.key, v.value, v.enabled])).toEqual([
      ['host', 'h2', true],
      ['off', 'x', false],
      ['secret', 'hunter22', true],
      ['short', 'abcd', true],
      ['token', 'T1', true],
    ]);
    expect(me.env?.variables[4].type).toBe('default');
    expect(me.coll).toEqual({ base: 'b', user: 'u' });
    expect(w.envWrites).toEqual([
      ['host', 'h2'],
      ['token', 'T1'],
    ]);
    expect(w.collWrites).toEqual([{ user: 'u' }]);
  });
  it('returned maps stand in the run maps too; data rows are data variables', async () => {
    const w = world({ scripts: { set: () => ({ logs: [], environment: { only: '1' }, collectionVariables: {} }) } });
    await go(collection([req('a', { preRequestScript: 'set' }), req('b')]), w, { dataRows: [{ n: '1' }] }, env);
    expect(w.sent[0].env?.variables.find((v) => v.key === 'only')?.value).toBe('1');
    expect(w.sent[0].data).toEqual({ n: '1' });
  });
  it('log lines mask secrets longer than four characters', async () => {
    const w = world({ scripts: { say: () => ({ logs: ['hunter22 and abcd', 'hunter22hunter22'] }) } });
    const { results } = await go(collection([req('a', { preRequestScript: 'say', testScript: 'say' })]), w, {}, env);
    expect(results[0].preRequestScriptResult?.logs).toEqual(['**** and abcd', '********']);
    expect(results[0].testResults?.logs).toEqual(['**** and abcd', '********']);
  });
  it('records the resolved URL, inherited auth is sent, the stored request keeps its own', async () => {
    let sentAuth: unknown;
    const w = world();
    const send = w.deps.send;
    w.deps.send = async (r, e, id, a) => {
      sentAuth = r.auth;
      return send(r, e, id, a);
    };
    const c = collection([req('a', { url: 'http://{{host}}/x', auth: { type: 'inherit' } as Request['auth'] })], {
      auth: { type: 'bearer', bearer: { token: 't' } } as Collection['auth'],
    });
    const { results } = await go(c, w, {}, env);
    expect(results[0].request.url).toBe('http://h1/x');
    expect(sentAuth).toEqual({ type: 'bearer', bearer: { token: 't' } });
    expect(results[0].request.auth).toEqual({ type: 'inherit' });
  });
});
