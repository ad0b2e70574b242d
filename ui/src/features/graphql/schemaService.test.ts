import { describe, expect, it, vi } from 'vitest';
import { buildSchema, getIntrospectionQuery, graphqlSync, printSchema } from 'graphql';
import { GraphQLSchemaService, SCHEMA_CACHE_MS, type SchemaServiceDeps } from './schemaService';
import { INTROSPECTION_QUERY } from './introspection';
import { sdlCacheKey, stringHashHex } from './schemaKey';

const SDL = 'type Query { hello: String, user(id: ID!): User }\ntype User { id: ID!, name: String }';
const introspectionJson = () => JSON.stringify(graphqlSync({ schema: buildSchema(SDL), source: getIntrospectionQuery() }));

function setup(answer: (payload: any) => unknown = () => ({ ok: true, status: 200, headers: {}, body: introspectionJson() })) {
  let clock = 1_000_000;
  const sent: any[] = [];
  const logged: unknown[][] = [];
  const redaction = { redactSensitiveHeaders: true, redactMode: 'mask' as const };
  const deps: SchemaServiceDeps = {
    sendRequest: vi.fn(async (p: unknown) => {
      sent.push(p);
      return answer(p);
    }),
    now: () => clock,
    sslVerificationEnabled: () => false,
    redaction: () => redaction,
    console: { group: (l) => logged.push(['group', l]), log: (...v) => logged.push(v), groupEnd: () => logged.push(['end']) },
  };
  const service = new GraphQLSchemaService(deps);
  return { service, sent, logged, redaction, tick: (ms: number) => (clock += ms), now: () => clock };
}

describe('introspection', () => {
  it('sends the exact payload, with the request headers after the two JSON headers', async () => {
    const t = setup();
    const schema = await t.service.introspect('http://h/graphql', { Authorization: 'Bearer abcdef', 'X-One': '1' });
    expect(schema.getQueryType()?.name).toBe('Query');
    expect(t.sent[0]).toEqual({
      method: 'POST',
      url: 'http://h/graphql',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json', Authorization: 'Bearer abcdef', 'X-One': '1' },
      body: JSON.stringify({ query: INTROSPECTION_QUERY }),
      requestId: 'introspect-' + t.now(),
      followRedirects: true,
      maxRedirects: 5,
      sslVerificationEnabled: false,
    });
    expect(Object.keys(t.sent[0].headers)).toEqual(['Content-Type', 'Accept', 'Authorization', 'X-One']);
  });

  it('asks for descriptions and nothing newer', () => {
    expect(INTROSPECTION_QUERY).toContain('description');
    for (const absent of ['specifiedByURL', 'isRepeatable', 'isDeprecated: true', 'isOneOf']) {
      expect(INTROSPECTION_QUERY.includes(absent), absent).toBe(false);
    }
    expect(INTROSPECTION_QUERY).not.toMatch(/__schema \{\s*description/);
  });

  it('masks secret header values in the console groups when redaction is on, and not when off', async () => {
    const t = setup(() => ({ ok: true, status: 200, headers: { 'set-cookie': 'sid=secret1' }, body: introspectionJson() }));
    await t.service.introspect('http://h/a', { Authorization: 'Bearer abcdef' });
    const groups = t.logged.filter((l) => l[0] === 'group').map((l) => l[1]);
    expect(groups).toEqual(['[GraphQL Introspection] outgoing request', '[GraphQL Introspection] response']);
    const dump = JSON.stringify(t.logged);
    expect(dump).not.toContain('abcdef');
    expect(dump).not.toContain('secret1');
    expect(dump).toContain('Bea*');
    t.redaction.redactSensitiveHeaders = false;
    t.logged.length = 0;
    await t.service.introspect('http://h/b', { Authorization: 'Bearer abcdef' });
    expect(JSON.stringify(t.logged)).toContain('Bearer abcdef');
  });

  it('logs at most 200 characters of the request body and 500 of the response body', async () => {
    const t = setup();
    await t.service.introspect('http://h/a');
    const bodies = t.logged.filter((l) => l[0] === 'Body:').map((l) => String(l[1]).length);
    expect(bodies).toEqual([200, 500]);
  });

  it.each([
    ['no result', null, 'Network error during introspection'],
    ['engine failure with error', { ok: false, error: 'Connection refused', requestId: 'x' }, 'Connection refused'],
    ['status 0 with a body message', { ok: true, status: 0, body: { message: 'Request timed out' } }, 'Request timed out'],
    ['status 0 without a message', { ok: true, status: 0, body: '' }, 'Network error during introspection'],
    ['HTTP error', { ok: true, status: 503, body: 'x'.repeat(300) }, 'Introspection failed with HTTP 503: ' + 'x'.repeat(200)],
    ['not JSON', { ok: true, status: 200, body: '<html>' }, 'Introspection response is not valid JSON'],
    ['errors without data', { ok: true, status: 200, body: '{"errors":[{"message":"introspection disabled"}]}' }, 'introspection disabled'],
    ['neither', { ok: true, status: 200, body: '{}' }, 'Introspection response missing data'],
  ])('fails with the right text: %s', async (_name, answer, text) => {
    const t = setup(() => answer);
    await expect(t.service.introspect('http://h/x')).rejects.toThrow(text);
    expect(t.service.getFromCache('http://h/x')).toBeNull();
  });

  it('reads a base64 body as UTF-8 JSON', async () => {
    const t = setup(() => ({ ok: true, status: 200, body: { type: 'base64', data: btoa(introspectionJson()) } }));
    expect((await t.service.introspect('http://h/b64')).getType('User')).toBeTruthy();
  });

  it('a rejected call gives its message', async () => {
    const t = setup(() => Promise.reject(new Error('bridge gone')));
    await expect(t.service.introspect('http://h/x')).rejects.toThrow('bridge gone');
  });
});

describe('cache', () => {
  it('answers from the cache for five minutes, then drops the entry when read', async () => {
    const t = setup();
    const first = await t.service.introspect('http://h/g');
    t.tick(SCHEMA_CACHE_MS);
    expect(await t.service.introspect('http://h/g')).toBe(first);
    expect(t.sent).toHaveLength(1);
    t.tick(1);
    expect(t.service.getFromCache('http://h/g')).toBeNull();
    const second = await t.service.introspect('http://h/g');
    expect(second).not.toBe(first);
    expect(t.sent).toHaveLength(2);
  });

  it('invalidate makes the next introspection send again; clearAll empties everything', async () => {
    const t = setup();
    await t.service.introspect('http://h/g');
    t.service.invalidate('http://h/g');
    await t.service.introspect('http://h/g');
    expect(t.sent).toHaveLength(2);
    await t.service.fromSDL(SDL);
    t.service.clearAll();
    expect(t.service.getFromCache('http://h/g')).toBeNull();
    expect(t.service.getFromCache(await sdlCacheKey(SDL))).toBeNull();
  });

  it('keys pasted SDL by the SHA-256 prefix and stores it under the endpoint too', async () => {
    const t = setup();
    const schema = await t.service.fromSDL(SDL, 'http://h/ep');
    const key = await sdlCacheKey(SDL);
    expect(key).toMatch(/^sdl:[0-9a-f]{16}$/);
    expect(t.service.getEntry(key)).toMatchObject({ schema, source: 'sdl-text', fetchedAt: t.now() });
    expect(t.service.getFromCache('http://h/ep')).toBe(schema);
    expect(t.sent).toHaveLength(0);
  });

  it('falls back to the 31-multiplier hash without Web Crypto', async () => {
    expect(await sdlCacheKey('abc', null)).toBe('sdl:' + (0x17862).toString(16));
    expect(stringHashHex('')).toBe('0');
  });

  it('a known SHA-256 prefix', async () => {
    // sha256("abc") = ba7816bf8f01cfea...
    expect(await sdlCacheKey('abc')).toBe('sdl:ba7816bf8f01cfea');
  });
});

describe('SDL', () => {
  it('shows graphql-js syntax errors', async () => {
    const t = setup();
    await expect(t.service.fromSDL('type Query {')).rejects.toThrow(/Syntax Error/);
  });

  it('fetches an SDL file with GET and caches it under its URL', async () => {
    const t = setup(() => ({ ok: true, status: 200, body: printSchema(buildSchema(SDL)) }));
    const schema = await t.service.fromSDLUrl('http://h/schema.graphql', { 'X-K': 'v' }, 'http://h/ep');
    expect(t.sent[0]).toMatchObject({ method: 'GET', url: 'http://h/schema.graphql', headers: { 'X-K': 'v' }, requestId: 'sdl-url-' + t.now() });
    expect(t.service.getEntry('http://h/schema.graphql')?.source).toBe('sdl-url');
    expect(t.service.getFromCache('http://h/ep')).toBe(schema);
  });

  it.each([
    [{ ok: false, error: 'refused' }, 'refused'],
    [null, 'Network error fetching SDL'],
    [{ ok: true, status: 404, body: 'Not Found' }, 'SDL fetch failed with HTTP 404: Not Found'],
  ])('SDL by URL failure %#', async (answer, text) => {
    const t = setup(() => answer);
    await expect(t.service.fromSDLUrl('http://h/s')).rejects.toThrow(text);
  });
});
