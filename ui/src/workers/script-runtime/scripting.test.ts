import { describe, expect, it } from 'vitest';
import { expect as chai } from 'chai';
import { MAX_TESTS, runScriptHere } from './scripting';
import { testApi } from './testApi';
import { MAX_LOG_LINES, TRUNCATED_LINE } from './console';
import type { ScriptContext, ScriptResponse } from './types';

const textResponse: ScriptResponse = { status: 200, statusText: 'OK', headers: { 'Content-Type': 'text/plain' }, body: 'hello world', time: 12 };
const jsonResponse: ScriptResponse = {
  status: 201,
  statusText: 'Created',
  headers: { 'content-type': 'application/json' },
  body: '{"id":7,"user":{"name":"Ada","tags":["a","b"]}}',
  time: 3,
};
const cookieResponse: ScriptResponse = {
  status: 302,
  statusText: 'Found',
  headers: { 'Set-Cookie': ['a=1; Path=/', 'b=2; Path=/'], Location: '/next' },
  body: '',
  time: 1,
};

const ctx = (over: Partial<ScriptContext> = {}): ScriptContext => ({ environment: {}, collectionVariables: {}, ...over });
const test = (script: string, response: ScriptResponse = jsonResponse, over: Partial<ScriptContext> = {}) =>
  runScriptHere('testScript', script, ctx({ response, ...over }), testApi);
const pre = (script: string, over: Partial<ScriptContext> = {}) => runScriptHere('preRequest', script, ctx(over));

describe('console lines', () => {
  it.each([
    ["console.log('a', 1)", '"a" 1'],
    ['console.warn({x: 1, y: [true, null]})', '[WARN] {"x":1,"y":[true,null]}'],
    ["console.info('i')", '[INFO] "i"'],
    ["console.error('e', 2)", '[ERROR] "e" 2'],
    ['console.log(undefined)', ''],
    ["console.log('a', undefined, 'b')", '"a"  "b"'],
    ['console.log(10n)', '10'],
    ['const o = {}; o.self = o; console.log(o)', '[object Object]'],
  ])('%s', (script, line) => {
    const r = pre(script);
    expect(r.scriptError).toBeUndefined();
    expect(r.logs).toEqual([line]);
  });

  it('has only the four methods', () => {
    expect(pre('console.log(typeof console.table, typeof console.debug, Object.keys(console).sort().join())').logs).toEqual([
      '"undefined" "undefined" "error,info,log,warn"',
    ]);
  });

  it('stops an endless logger at the line limit with one warning line', () => {
    const r = pre(`for (let i = 0; i < ${MAX_LOG_LINES + 500}; i++) console.log(i)`);
    expect(r.logs.length).toBe(MAX_LOG_LINES + 1);
    expect(r.logs.at(-1)).toBe(TRUNCATED_LINE);
  });

  it('stops at the size limit', () => {
    const r = pre("const big = 'x'.repeat(1024 * 1024); for (let i = 0; i < 10; i++) console.log(big)");
    expect(r.logs.length).toBe(4);
    expect(r.logs.at(-1)).toBe(TRUNCATED_LINE);
  });
});

describe('the scripting object', () => {
  it('pc and pm are one object; writes land in the context maps', () => {
    const context = ctx({ environment: { a: '1' }, collectionVariables: {} });
    const r = runScriptHere(
      'preRequest',
      "if (pc !== pm) throw new Error('two objects'); pm.environment.set('token', 'abc'); pc.collectionVariables.set('n', 5); console.log(pc.environment.get('token'), pm.environment.get('a'), pc.environment.get('missing'))",
      context,
    );
    expect(r.scriptError).toBeUndefined();
    expect(r.logs).toEqual(['"abc" "1" ']);
    expect(context.environment).toEqual({ a: '1', token: 'abc' });
    expect(context.collectionVariables).toEqual({ n: 5 });
  });

  it('keeps a name such as __proto__ as a plain entry', () => {
    const context = ctx();
    runScriptHere('preRequest', "pc.environment.set('__proto__', 'x'); console.log(pc.environment.get('__proto__'), pc.environment.get('toString'))", context);
    expect(Object.keys(context.environment)).toEqual(['__proto__']);
    expect(Object.getPrototypeOf(context.environment)).toBe(Object.prototype);
  });

  it('iterationData reads the row and toObject gives a copy', () => {
    const r = pre("const o = pc.iterationData.toObject(); o.a = 'changed'; console.log(pc.iterationData.get('a'), o.a, pc.iterationData.get('nope'))", {
      iterationData: { a: 'row' },
    });
    expect(r.logs).toEqual(['"row" "changed" ']);
    expect(pre('console.log(pc.iterationData.toObject())').logs).toEqual(['{}']);
  });

  it('replaceIn: collection < environment < data row, generators on, no globals, current values', () => {
    const r = pre(
      "pc.environment.set('late', 'L'); console.log(pc.variables.replaceIn('{{a}} {{b}} {{c}} {{late}} {{glob}} {{ $guid }}'.replace(' $', '$')))",
      { collectionVariables: { a: 'col', b: 'col', c: 'col' }, environment: { b: 'env', c: 'env' }, iterationData: { c: 'data' } },
    );
    const [line] = r.logs;
    expect(line).toMatch(/^"col env data L \{\{glob\}\} [0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"$/);
  });

  it.each([
    ['preRequest', 'variables', 'test', 'expect', 'response'],
    ['testScript', 'test', 'variables', 'x', 'y'],
  ] as const)('%s members', (kind, present, ...absent) => {
    const script = `console.log(${[present, ...absent].map((m) => `typeof pc.${m}`).join(', ')})`;
    const r = kind === 'testScript' ? test(script) : pre(script);
    expect(r.logs[0]!.split(' ')[0]).not.toBe('"undefined"');
    expect(r.logs[0]!.split(' ').slice(1).every((t) => t === '"undefined"' || t === '"object"')).toBe(true);
    if (kind === 'preRequest') expect(r.logs[0]).toBe('"object" "undefined" "undefined" "undefined"');
  });

  it.each([
    ['pc.execution.skipRequest(); pc.execution.abort()', { type: 'abort' }],
    ["pc.execution.abort(); pc.execution.setNextRequest('Login')", { type: 'setNextRequest', nextRequestName: 'Login' }],
    ['pc.execution.setNextRequest(null); pc.execution.skipRequest()', { type: 'skipRequest' }],
    ['', undefined],
  ])('directive of %s', (script, directive) => {
    expect(pre(script).executionDirective).toEqual(directive);
  });

  it('a throw keeps the tests, logs and directive recorded before it', () => {
    const r = test("pc.test('first', () => {}); console.log('before'); pc.execution.abort(); throw new Error('stop here'); console.log('after')");
    expect(r).toMatchObject({ tests: [{ name: 'first', passed: true }], logs: ['"before"'], scriptError: 'stop here', executionDirective: { type: 'abort' } });
  });

  it.each([
    ['syntax error', 'let = ;', /./],
    ['thrown text', "throw 'plain text'", /^plain text$/],
  ])('%s becomes scriptError', (_, script, message) => {
    expect(pre(script).scriptError).toMatch(message);
  });

  it('runs in strict mode and a leading parenthesis is not a call of the directive', () => {
    expect(pre("(function () { undeclared = 1; })()").scriptError).toMatch(/undeclared/);
  });

  it('keeps the first tests past the limit and one closing entry that fails when a later one failed', () => {
    const cases: Array<[string, boolean, string | undefined]> = [
      [`for (let i = 0; i < ${MAX_TESTS + 3}; i++) pc.test('t' + i, () => {})`, true, undefined],
      [`for (let i = 0; i < ${MAX_TESTS + 3}; i++) pc.test('t' + i, () => { if (i === ${MAX_TESTS + 1}) throw new Error('late'); })`, false, `t${MAX_TESTS + 1}: late`],
    ];
    for (const [script, passed, error] of cases) {
      const r = test(script);
      expect(r.tests).toHaveLength(MAX_TESTS + 1);
      expect(r.tests![MAX_TESTS - 1]).toEqual({ name: `t${MAX_TESTS - 1}`, passed: true });
      expect(r.tests!.at(-1)).toEqual({ name: `3 more tests not listed (${passed ? 0 : 1} failed)`, passed, ...(error ? { error } : {}) });
    }
  });

  it('a script without tests gives an empty list', () => {
    expect(test("console.log('no tests')")).toMatchObject({ tests: [], logs: ['"no tests"'] });
  });
});

describe('the response helper', () => {
  it('fields, headers and body of a JSON response', () => {
    const r = test(`
      console.log(pc.response.code, pc.response.status, pc.response.responseTime);
      console.log(pc.response.headers.get('CONTENT-TYPE'), pc.response.headers.get('x-none'));
      console.log(pc.response.json().user.name, responseBody === pc.response.text());
      const all = pc.response.headers.all(); all.extra = 1; console.log(Object.keys(pc.response.headers.all()));
    `);
    expect(r.scriptError).toBeUndefined();
    expect(r.logs).toEqual(['201 "Created" 3', '"application/json" ', '"Ada" true', '["content-type"]']);
  });

  it('repeated headers come as their list', () => {
    const r = test("console.log(pc.response.headers.get('set-cookie'))", cookieResponse);
    expect(r.logs).toEqual(['["a=1; Path=/","b=2; Path=/"]']);
  });

  it.each([
    [undefined, '""'],
    [null, '""'],
    [{ id: 1 }, '{"id":1}'],
    ['plain', 'plain'],
  ])('text() of body %j', (body, text) => {
    const r = test('console.log(pc.response.text(), responseBody)', { status: 200, body });
    expect(r.logs).toEqual([`${JSON.stringify(text)} ${JSON.stringify(text)}`]);
  });

  it('json() of an object body is the object; of a text body that is not JSON throws', () => {
    expect(test('console.log(pc.response.json().id)', { status: 200, body: { id: 3 } }).logs).toEqual(['3']);
    expect(test('pc.response.json()', textResponse).scriptError).toBe('Response body is not valid JSON');
  });
});

describe('assertions', () => {
  const outcome = (assertion: string, response: ScriptResponse) => test(`pc.test('t', () => { ${assertion} })`, response).tests![0]!;
  it.each([
    ['pc.response.to.have.status(201)', jsonResponse, true],
    ['pc.response.to.have.status(200)', jsonResponse, false],
    ["pc.response.to.have.status('Created')", jsonResponse, true],
    ["pc.response.to.have.status('OK')", jsonResponse, false],
    ["pc.response.to.have.header('content-type')", jsonResponse, true],
    ["pc.response.to.have.header('Content-Type', 'application/json')", jsonResponse, true],
    ["pc.response.to.have.header('Content-Type', 'text/html')", jsonResponse, false],
    ["pc.response.to.have.header('x-missing')", jsonResponse, false],
    ["pc.response.to.have.header('set-cookie', 'b=2; Path=/')", cookieResponse, true],
    ["pc.response.to.have.body('world')", textResponse, true],
    ["pc.response.to.have.body('mars')", textResponse, false],
    ["pc.response.to.have.jsonBody('user.name').that.equals('Ada')", jsonResponse, true],
    ["pc.response.to.have.jsonBody('user.tags.1').that.equals('b')", jsonResponse, true],
    ["pc.response.to.have.jsonBody('user.missing.deeper').that.is.undefined", jsonResponse, true],
    ["pc.response.to.have.jsonBody().that.has.property('id')", jsonResponse, true],
    ['pc.response.to.be.ok', textResponse, true],
    ['pc.response.to.be.ok', jsonResponse, true],
    ['pc.response.to.be.ok', cookieResponse, false],
    ['pc.response.to.be.accepted', { status: 202 }, true],
    ['pc.response.to.be.accepted', { status: 200 }, false],
    ['pc.response.to.be.badRequest', { status: 400 }, true],
    ['pc.response.to.be.unauthorized', { status: 401 }, true],
    ['pc.response.to.be.forbidden', { status: 403 }, true],
    ['pc.response.to.be.notFound', { status: 404 }, true],
    ['pc.response.to.be.notFound', { status: 410 }, false],
    ['pc.response.to.be.serverError', { status: 503 }, true],
    ['pc.response.to.be.serverError', { status: 499 }, false],
    ["pc.expect([1, 2]).to.include(2)", textResponse, true],
    ["pc.expect({a: 1}).to.deep.equal({a: 2})", textResponse, false],
  ] as [string, ScriptResponse, boolean][])('%s', (assertion, response, passed) => {
    const t = outcome(assertion, response);
    expect(t.passed).toBe(passed);
    if (passed) expect(t).toEqual({ name: 't', passed: true });
    else expect(t.error).toBeTruthy();
  });

  it('a failed assertion carries chai message and the script goes on', () => {
    const r = test("pc.test('a', () => pc.expect(1).to.equal(2)); pc.test('b', () => {}); console.log('went on')");
    expect(r.tests).toEqual([
      { name: 'a', passed: false, error: 'expected 1 to equal 2' },
      { name: 'b', passed: true },
    ]);
    expect(r.logs).toEqual(['"went on"']);
  });
});

describe("the response checks' failures are chai's own", () => {
  const message = (run: () => unknown) => {
    try {
      run();
    } catch (err) {
      return (err as Error).message;
    }
    throw new Error('chai passed');
  };
  const odd: ScriptResponse = { status: '200' as unknown as number, statusText: 'OK', headers: { 'X-N': ['1', '2'] }, body: 'abc' };
  it.each([
    ['pc.response.to.have.status(200)', jsonResponse, () => chai(201, 'Response status code').to.equal(200)],
    ["pc.response.to.have.status('OK')", jsonResponse, () => chai('Created', 'Response status text').to.equal('OK')],
    ['pc.response.to.have.status(200)', odd, () => chai('200', 'Response status code').to.equal(200)],
    ['pc.response.to.have.status(null)', jsonResponse, () => chai('Created', 'Response status text').to.equal(null)],
    ["pc.response.to.have.header('x-missing')", jsonResponse, () => chai(undefined, 'Response header "x-missing"').to.not.equal(undefined)],
    ["pc.response.to.have.header('Content-Type', 'text/html')", jsonResponse, () => chai('application/json', 'Response header "Content-Type"').to.deep.equal('text/html')],
    ["pc.response.to.have.header('content-type', 1)", jsonResponse, () => chai('application/json', 'Response header "content-type"').to.deep.equal(1)],
    ["pc.response.to.have.header('x-n', '3')", odd, () => chai(['1', '2'], 'Response header "x-n"').to.include('3')],
    ["pc.response.to.have.header('x-n', 1)", odd, () => chai(['1', '2'], 'Response header "x-n"').to.include(1)],
    ["pc.response.to.have.header('x-n', ['1'])", odd, () => chai(['1', '2'], 'Response header "x-n"').to.deep.equal(['1'])],
    ["pc.response.to.have.body('mars')", textResponse, () => chai('hello world', 'Response body').to.include('mars')],
    ['pc.response.to.be.ok', cookieResponse, () => chai(302, 'Expected a 2xx status').to.be.within(200, 299)],
    ['pc.response.to.be.ok', odd, () => chai('200', 'Expected a 2xx status').to.be.within(200, 299)],
    ['pc.response.to.be.notFound', jsonResponse, () => chai(201, 'Expected status 404 Not Found').to.equal(404)],
    ['pc.response.to.be.serverError', { status: 499 }, () => chai(499, 'Expected a 5xx status').to.be.within(500, 599)],
  ] as [string, ScriptResponse, () => unknown][])('%s', (assertion, response, direct) => {
    const t = test(`pc.test('t', () => { ${assertion} })`, response).tests![0]!;
    expect(t).toEqual({ name: 't', passed: false, error: message(direct) });
  });
  it('words them as before', () => {
    const t = test("pc.test('t', () => pc.response.to.have.status(200))").tests![0]!;
    expect(t.error).toBe('Response status code: expected 201 to equal 200');
  });
  it("a script's own pc.expect is chai's, an ordinary property of pc (and so of pm)", () => {
    const r = test(
      "console.log(Object.keys(pc).includes('expect'), pc.expect === pm.expect, typeof pc.expect.fail); pc.expect = (v) => ({ v }); console.log(pm.expect(2).v)",
    );
    expect(r.logs).toEqual(['true true "function"', '2']);
    expect(r.scriptError).toBeUndefined();
  });
});

describe('jsonSchema', () => {
  const schema = {
    type: 'object',
    required: ['id', 'name'],
    properties: { id: { type: 'string' }, user: { type: 'object', properties: { tags: { type: 'array', maxItems: 1 } } } },
  };
  it('passes a matching body', () => {
    const r = test(`pc.test('s', () => pc.response.to.have.jsonSchema(${JSON.stringify({ type: 'object', required: ['id'] })}))`);
    expect(r.tests).toEqual([{ name: 's', passed: true }]);
  });
  it('lists every error, one per line', () => {
    const r = test(`pc.test('s', () => pc.response.to.have.jsonSchema(${JSON.stringify(schema)}))`);
    expect(r.tests![0]!.error!.split('\n')).toEqual([
      'JSON Schema validation failed:',
      "/: must have required property 'name'",
      '/id: must be string',
      '/user/tags: must NOT have more than 1 items',
    ]);
  });
  it('a failure is chai AssertionError', () => {
    const r = test(`try { pc.response.to.have.jsonSchema({type: 'array'}) } catch (e) { console.log(e.name) }`);
    expect(r.logs).toEqual(['"AssertionError"']);
  });
});

describe('jsonSchema with schemas as users write them', () => {
  it.each([
    [{ $schema: 'http://json-schema.org/draft-07/schema#', type: 'object', required: ['id'] }, true, undefined],
    [{ type: 'object', properties: { user: { type: 'object', properties: { name: { format: 'email' } } } } }, true, undefined],
    [{ type: 'strng' }, false, /strng/],
  ])('%j', (schema, passed, error) => {
    const t = test(`pc.test('s', () => pc.response.to.have.jsonSchema(${JSON.stringify(schema)}))`).tests![0]!;
    expect(t.passed).toBe(passed);
    if (error) expect(t.error).toMatch(error);
  });
});
