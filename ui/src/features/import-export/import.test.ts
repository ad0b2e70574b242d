import { describe, expect, test } from 'vitest';
import { stringify as toYaml } from 'yaml';
import type { Collection, Request } from '../../model/types';
import { createAppStore } from '../../store/store';
import { detectFormat } from './detect';
import { EXAMPLE_EMAIL, exampleFromSchema, importOpenApi } from './importOpenApi';
import { importPostman } from './importPostman';
import { parseOwnExport } from './importOwn';
import { collectionExport, folderExport, requestExport, toJsonText } from './ownExport';
import { ImportRefusal, planImport, suggestCurlName, type ImportInput } from './runImport';

const petstore = {
  openapi: '3.0.3',
  info: { title: 'Petstore', description: 'Pets' },
  servers: [{ url: 'https://pets.test/v1/' }],
  components: {
    securitySchemes: { bearer: { type: 'http', scheme: 'bearer' }, key: { type: 'apiKey', in: 'query', name: 'api_key' } },
    schemas: {
      Pet: { type: 'object', required: ['name'], properties: { id: { type: 'integer' }, name: { type: 'string' }, tag: { $ref: '#/components/schemas/Tag' } } },
      Tag: { allOf: [{ type: 'object', properties: { label: { type: 'string', example: 'cute' } } }, { type: 'object', properties: { born: { type: 'string', format: 'date' } } }] },
      Loop: { type: 'object', properties: { next: { $ref: '#/components/schemas/Loop' } } },
    },
    parameters: { Limit: { name: 'limit', in: 'query', schema: { type: 'integer', default: 20 }, description: 'page size' } },
  },
  security: [{ bearer: [] }],
  paths: {
    '/pets': {
      parameters: [{ $ref: '#/components/parameters/Limit' }, { name: 'X-Trace', in: 'header', schema: { type: 'string' } }],
      get: {
        summary: 'List pets',
        tags: ['pets'],
        parameters: [{ name: 'limit', in: 'query', example: 5 }, { name: 'sid', in: 'cookie', example: 'abc' }],
        responses: { '200': { description: 'ok', content: { 'application/xml': {}, 'application/json': {} } } },
      },
      post: {
        operationId: 'createPet',
        security: [{ key: [] }, { bearer: [] }],
        requestBody: { content: { 'text/plain': {}, 'application/vnd.pet+json': { schema: { $ref: '#/components/schemas/Pet' } } } },
        responses: { '201': { description: 'made' } },
      },
    },
    '/pets/{petId}': {
      get: {
        tags: ['pets', 'other'],
        parameters: [{ name: 'petId', in: 'path', required: true, schema: { type: 'string', format: 'email' } }],
        responses: { default: { description: 'x' } },
      },
      trace: { responses: {} },
    },
    '/': { get: { responses: {} } },
    '/loop': { put: { requestBody: { content: { 'application/json': { schema: { $ref: '#/components/schemas/Loop' } } } }, responses: {} } },
  },
};

const headerMap = (r: Request) => Object.fromEntries(r.headers.map((h) => [h.key, h.value]));

describe('format detection', () => {
  test.each([
    ['blank', '  ', '', null],
    ['postman by schema', JSON.stringify({ info: { schema: 'https://schema.getpostman.com/json/collection/v2.1.0/' } }), '', 'postman'],
    ['postman by info and item', JSON.stringify({ info: {}, item: [] }), '', 'postman'],
    ['openapi JSON', JSON.stringify({ openapi: '3.0.0' }), '', 'openapi'],
    ['swagger YAML', 'swagger: "2.0"\ninfo: {}\n', '', 'openapi'],
    ['own export', JSON.stringify({ version: 1, type: 'request', request: {} }), '', 'tolvek'],
    ['own export of another version', JSON.stringify({ version: 2, type: 'request', request: {} }), '', null],
    ['by file name', '{"nothing": true}', 'My-OpenAPI.json', 'openapi'],
    ['curl on a later line', '# copied\ncurl https://a.test', '', 'curl'],
    ['CURL in capitals is not detected', 'CURL https://a.test', '', null],
  ])('%s', (_n, text, file, want) => expect(detectFormat(text, file)).toBe(want));
});

describe('OpenAPI import', () => {
  const c = importOpenApi(JSON.stringify(petstore), { requestNaming: 'fallback', folderOrganization: 'flat' });
  const byName = (name: string) => c.requests.find((r) => r.name === name)!;

  test('name, base URL joined, methods in order, trace as GET, templates become path parameters', () => {
    expect(c.name).toBe('Petstore');
    expect(c.description).toBe('Pets');
    expect(c.folders).toEqual([]);
    expect(c.requests.map((r) => `${r.method} ${r.url}`)).toEqual([
      'GET https://pets.test/v1/pets',
      'POST https://pets.test/v1/pets',
      'GET https://pets.test/v1/pets/:petId',
      'GET https://pets.test/v1/pets/:petId',
      'GET https://pets.test/v1/',
      'PUT https://pets.test/v1/loop',
    ]);
    const one = c.requests[2];
    expect(one.pathParams?.map((p) => [p.key, p.value])).toEqual([['petId', EXAMPLE_EMAIL]]);
  });

  test('parameters merged by name and place; values from example, default or schema; cookies in one header', () => {
    const list = byName('List pets');
    expect(list.params.map((p) => [p.key, p.value, p.description])).toEqual([['limit', '5', undefined]]);
    expect(headerMap(list)).toEqual({
      accept: 'application/json',
      'x-trace': 'string',
      cookie: 'sid=abc',
      authorization: 'Bearer <token>',
    });
    expect(list.body).toEqual({ type: 'none' });
  });

  test('body: a JSON-like media type, an example built through references and allOf; first security requirement only', () => {
    const post = byName('createPet');
    expect(headerMap(post)['content-type']).toBe('application/vnd.pet+json');
    expect(post.body.type).toBe('raw');
    if (post.body.type !== 'raw') return;
    expect(post.body.subType).toBe('json');
    const value = JSON.parse(post.body.content);
    expect(value).toMatchObject({ id: 0, name: 'string', tag: { label: 'cute' } });
    expect(value.tag.born).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(post.params.map((p) => [p.key, p.value])).toEqual([
      ['limit', '20'],
      ['api_key', '<key-value>'],
    ]);
    expect(headerMap(post).authorization).toBeUndefined();
  });

  test('a circular reference stops at the depth limit', () => {
    const loop = c.requests.find((r) => r.method === 'PUT')!;
    if (loop.body.type !== 'raw') throw new Error('no body');
    let v = JSON.parse(loop.body.content);
    let depth = 0;
    while (v && v.next) (v = v.next), depth++;
    expect(depth).toBeLessThanOrEqual(6);
  });

  test('naming and folders', () => {
    const byPaths = importOpenApi(JSON.stringify(petstore), { requestNaming: 'url', folderOrganization: 'paths' });
    expect(byPaths.folders.map((f) => [f.name, f.requests.map((r) => r.name)])).toEqual([
      ['pets', ['/pets', '/pets', '/pets/{petId}', '/pets/{petId}']],
      ['loop', ['/loop']],
    ]);
    expect(byPaths.requests.map((r) => r.name)).toEqual(['/']);
    const byTags = importOpenApi(toYaml(petstore), { requestNaming: 'fallback', folderOrganization: 'tags' });
    expect(byTags.folders.map((f) => [f.name, f.requests.length])).toEqual([['pets', 2]]);
    expect(byTags.requests.length).toBe(4);
  });

  test('Swagger 2: base from schemes, host and base path; body parameter; produces; 2.0 security kinds', () => {
    const doc = {
      swagger: '2.0',
      info: {},
      host: 'api.test',
      basePath: '/v2',
      produces: ['text/plain', 'application/json'],
      securityDefinitions: { b: { type: 'basic' } },
      security: [{ b: [] }],
      paths: { '/users': { post: { parameters: [{ in: 'body', name: 'body', schema: { type: 'object', properties: { n: { type: 'number' } } } }] } } },
    };
    const s = importOpenApi(JSON.stringify(doc));
    expect(s.name).toMatch(/^OpenAPI Import - /);
    const r = s.requests[0];
    expect(r.url).toBe('https://api.test/v2/users');
    expect(r.body).toEqual({ type: 'raw', subType: 'json', content: '{\n  "n": 0\n}' });
    expect(headerMap(r)).toEqual({ 'content-type': 'application/json', accept: 'application/json', authorization: 'Basic <credentials>' });
  });

  test('no servers: bare paths; examples of schemas', () => {
    const s = importOpenApi(JSON.stringify({ openapi: '3.0.0', info: { title: 'T' }, paths: { '/a': { get: {} } } }));
    expect(s.requests[0].url).toBe('/a');
    const withVars = { openapi: '3.0.0', info: { title: 'T' }, paths: { '/a': { get: {} } } } as Record<string, unknown>;
    withVars.servers = [{ url: '{scheme}://api.test/{v}', variables: { scheme: { default: 'https' }, v: { enum: ['v1'] } } }];
    expect(importOpenApi(JSON.stringify(withVars)).requests[0].url).toBe('https://api.test/{v}/a');
    // A path's or operation's own server on another host goes first; a relative one keeps the document's.
    withVars.paths = {
      '/p': { servers: [{ url: 'https://p.test' }], get: {}, put: { servers: [{ url: 'https://o.test/x' }] } },
      '/r': { servers: [{ url: '/v2' }], get: {} },
    };
    expect(importOpenApi(JSON.stringify(withVars)).requests.map((r) => r.url)).toEqual([
      'https://p.test/p',
      'https://o.test/x/p',
      'https://api.test/{v}/r',
    ]);
    expect(exampleFromSchema({}, { type: 'string', pattern: '^x' })).toBe('example');
    expect(exampleFromSchema({}, { enum: ['b', 'c'] })).toBe('b');
    expect(exampleFromSchema({}, { type: 'array', items: { type: 'boolean' } })).toEqual([false]);
    expect(exampleFromSchema({}, { $ref: 'https://elsewhere.test/s.json' })).toBeUndefined();
  });

  test('an example written as a local reference is the value it points to', () => {
    const doc = {
      openapi: '3.0.3',
      info: { title: 'T' },
      components: { examples: { user: { value: { id: 7 } } } },
      paths: {
        '/u': {
          post: {
            parameters: [{ name: 'who', in: 'query', example: { $ref: '#/components/examples/user/value/id' } }],
            requestBody: { content: { 'application/json': { example: { $ref: '#/components/examples/user/value' } } } },
          },
        },
      },
    };
    const r = importOpenApi(JSON.stringify(doc)).requests[0];
    expect(JSON.parse((r.body as { content: string }).content)).toEqual({ id: 7 });
    expect(r.params[0].value).toBe('7');
    // Not a lone local reference: kept as written.
    expect(exampleFromSchema({}, { example: { $ref: '#/nowhere', note: 1 } })).toEqual({ $ref: '#/nowhere', note: 1 });
  });

  const rowsOf = (r: Request) => r.pathParams?.map((p) => [p.key, p.value, p.enabled]);
  test.each([
    ['OpenAPI 3, nothing declared (YAML)', 'openapi: 3.0.0\ninfo: {title: Bare}\nservers: [{url: http://127.0.0.1:9}]\npaths:\n  /users/{id}:\n    get: {responses: {}}\n', 'http://127.0.0.1:9/users/:id', [['id', '', true]]],
    [
      'Swagger 2, nothing declared',
      JSON.stringify({ swagger: '2.0', info: {}, host: 'api.test', paths: { '/orgs/{org}/repos/{repo}': { delete: {} } } }),
      'https://api.test/orgs/:org/repos/:repo',
      [['org', '', true], ['repo', '', true]],
    ],
    [
      'declared ones keep their values and place; the undeclared follow in path order',
      JSON.stringify({
        openapi: '3.1.0',
        info: {},
        paths: {
          '/a/{x}/b/{y}/c/{z}': {
            parameters: [{ name: 'z', in: 'path', required: true, example: 'zz' }],
            get: { parameters: [{ name: 'y', in: 'path', required: true, schema: { type: 'integer', default: 3 } }, { name: 'x', in: 'query', example: 'q' }] },
          },
        },
      }),
      '/a/:x/b/:y/c/:z',
      [['z', 'zz', true], ['y', '3', true], ['x', '', true]],
    ],
    [
      'a Swagger 2 parameter with a default; a name used twice gets one row',
      JSON.stringify({ swagger: '2.0', info: {}, paths: { '/v/{ver}/{id}/{id}': { get: { parameters: [{ name: 'ver', in: 'path', type: 'string', default: 'v2' }] } } } }),
      '/v/:ver/:id/:id',
      [['ver', 'v2', true], ['id', '', true]],
    ],
  ])('every path template gets its path-variable row: %s', (_name, text, url, rows) => {
    const r = importOpenApi(text).requests[0];
    expect(r.url).toBe(url);
    expect(rowsOf(r)).toEqual(rows);
  });

  test('a path without templates still has no path-variable rows', () => {
    expect(importOpenApi(JSON.stringify({ openapi: '3.0.0', info: {}, paths: { '/plain': { get: {} } } })).requests[0].pathParams).toBeUndefined();
  });
});

describe('Postman import', () => {
  const fixture = {
    info: { name: 'Shop', description: { content: 'desc' }, schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' },
    auth: { type: 'bearer', bearer: [{ key: 'token', value: '{{tok}}' }] },
    variable: [
      { key: 'base', value: 'https://shop.test' },
      { key: 'secret', value: 's', type: 'secret', disabled: true },
    ],
    item: [
      {
        name: 'Orders',
        auth: { type: 'basic', basic: { username: 'u', password: 'p' } },
        item: [
          {
            name: 'List',
            event: [{ listen: 'test', script: { exec: ['pm.test("ok", () => {});', ''] } }],
            request: {
              method: 'get',
              header: [{ key: 'Accept', value: 'application/json' }],
              url: { raw: '{{base}}/orders/:id?page=1', query: [{ key: 'page', value: '1' }, { key: 'x', value: '2', disabled: true }], variable: [{ key: 'id', value: '7' }, { value: 'nokey' }] },
            },
          },
          { name: 'No auth', request: { method: 'DELETE', auth: { type: 'noauth' }, url: 'https://shop.test/x' } },
          { name: 'Digest', request: { auth: { type: 'digest', digest: [] }, url: 'https://shop.test/d' } },
        ],
      },
      {
        name: 'Create',
        request: {
          method: 'POST',
          header: [{ key: 'content-type', value: 'Application/JSON' }],
          body: { mode: 'raw', raw: '{"a":1}' },
          url: { protocol: 'https', host: ['shop', 'test'], path: ['orders'], query: [{ key: 'q', value: 'a b' }] },
          auth: { type: 'apikey', apikey: [{ key: 'key', value: 'X-Key' }, { key: 'value', value: 'v' }, { key: 'in', value: 'header' }] },
        },
      },
      { name: 'Form', request: { method: 'PUT', body: { mode: 'urlencoded', urlencoded: [{ key: 'a', value: '1', disabled: true }] }, url: 'https://shop.test/f' } },
    ],
  };
  const { collection: c, warnings } = importPostman(JSON.stringify(fixture));
  const orders = c.folders[0];

  test('collection, variables, folder auth passing down, noauth stays none', () => {
    expect(c.name).toBe('Shop');
    expect(c.description).toBe('desc');
    expect(c.auth).toEqual({ type: 'bearer', bearer: { token: '{{tok}}' } });
    expect(c.variables?.map((v) => [v.key, v.value, v.type, v.enabled])).toEqual([
      ['base', 'https://shop.test', 'default', true],
      ['secret', 's', 'secret', false],
    ]);
    expect(orders.name).toBe('Orders');
    const [list, none, digest] = orders.requests;
    expect(list.auth).toEqual({ type: 'basic', basic: { username: 'u', password: 'p' } });
    expect(none.auth).toEqual({ type: 'none' });
    expect(digest.auth).toEqual({ type: 'none' });
    expect(warnings).toEqual(['Postman import: the auth type "digest" of "Digest" is not supported; it was imported as no auth.']);
  });

  test('requests: method, URL forms, query and path rows, scripts', () => {
    const list = orders.requests[0];
    expect(list.method).toBe('GET');
    expect(list.url).toBe('{{base}}/orders/:id?page=1');
    expect(list.params.map((p) => [p.key, p.value, p.enabled])).toEqual([
      ['page', '1', true],
      ['x', '2', false],
    ]);
    expect(list.pathParams?.map((p) => [p.key, p.value])).toEqual([['id', '7']]);
    expect(list.testScript).toBe('pm.test("ok", () => {});');
    const create = c.requests[0];
    expect(create.url).toBe('https://shop.test/orders?q=a%20b');
    expect(create.body).toEqual({ type: 'raw', subType: 'json', content: '{"a":1}' });
    expect(create.auth).toEqual({ type: 'apikey', apikey: { key: 'X-Key', value: 'v', addTo: 'header' } });
    const form = c.requests[1];
    expect(form.body.type === 'x-www-form-urlencoded' && form.body.pairs.map((p) => p.enabled)).toEqual([false]);
    expect(form.auth).toEqual({ type: 'bearer', bearer: { token: '{{tok}}' } });
  });
});

describe('own export round trip', () => {
  const request: Request = {
    id: 'r1',
    name: 'Get',
    method: 'GET',
    url: '{{base}}/users/:id',
    params: [{ id: 'p', key: 'q', value: '1', enabled: false, description: 'd' }],
    pathParams: [{ id: 'pp', key: 'id', value: '7', enabled: true }],
    headers: [{ id: 'h', key: 'A', value: 'b', enabled: true }],
    body: { type: 'form-data', pairs: [{ id: 'f', key: 'k', value: 'v', enabled: true }] },
    auth: { type: 'bearer', bearer: { token: 't' } },
    preRequestScript: 'pm.x()',
    testScript: 'pm.y()',
    requestType: 'rest',
    description: 'about',
    examples: [{ id: 'e1', name: 'ok', request: { method: 'GET', url: 'u', headers: [], params: [], body: null }, response: { status: 200, statusText: 'OK', time: 1, size: 2, headers: {}, body: 'x' }, savedAt: 5 }],
    updatedAt: 9,
  };
  const collection: Collection = {
    id: 'c1',
    name: 'Mine',
    workspaceId: 'ws',
    description: 'all',
    requests: [request],
    folders: [{ id: 'f1', name: 'F', description: 'fd', requests: [{ ...request, id: 'r2' }], folders: [{ id: 'f2', name: 'G', requests: [], folders: [] }] }],
    auth: { type: 'basic', basic: { username: 'u', password: 'p' } },
    variables: [{ id: 'v', key: 'k', value: 'v', enabled: true, type: 'default', description: 'dv' }],
  };
  // Ids are fresh on import; everything else comes back.
  const withoutIds = (v: unknown): unknown =>
    JSON.parse(JSON.stringify(v, (k, x) => (k === 'id' || k === 'workspaceId' ? undefined : x)));

  test('collection, folder and request come back equal but for ids', () => {
    const c = parseOwnExport(toJsonText(collectionExport(collection, [])));
    expect(c.kind).toBe('collection');
    if (c.kind === 'collection') {
      expect(withoutIds(c.collection)).toEqual(withoutIds(collection));
      expect(c.collection.id).not.toBe('c1');
      expect(c.collection.requests[0].params[0].id).not.toBe('p');
    }
    const f = parseOwnExport(toJsonText(folderExport(collection.folders[0], collection, [])));
    if (f.kind === 'folder') expect(withoutIds(f.folder)).toEqual(withoutIds(collection.folders[0]));
    const r = parseOwnExport(toJsonText(requestExport(request, collection, [])));
    if (r.kind === 'request') {
      expect(withoutIds(r.request)).toEqual(withoutIds(request));
      expect(r.variables.map((v) => v.key)).toEqual(['k']);
    }
  });

  test('a legacy timestamp is read as updatedAt; missing names get theirs', () => {
    const r = parseOwnExport(JSON.stringify({ version: 1, type: 'request', request: { timestamp: 42 } }));
    expect(r).toMatchObject({ kind: 'request', request: { name: 'Imported Request', method: 'GET', url: '', updatedAt: 42, body: { type: 'none' } } });
    expect(r.kind === 'request' && 'timestamp' in r.request).toBe(false);
  });
});

describe('malformed and hostile input changes nothing', () => {
  const base = (over: Partial<ImportInput>): ImportInput => ({
    text: '',
    format: null,
    openApi: { requestNaming: 'url', folderOrganization: 'flat' },
    curlName: '',
    targetCollectionId: null,
    workspaceId: 'ws-default',
    collections: [],
    ...over,
  });
  const bomb = ['a: &a [x,x,x,x,x,x,x,x,x]', ...Array.from({ length: 12 }, (_, i) => `${String.fromCharCode(98 + i)}: &${String.fromCharCode(98 + i)} [*${String.fromCharCode(97 + i)},*${String.fromCharCode(97 + i)},*${String.fromCharCode(97 + i)},*${String.fromCharCode(97 + i)}]`)].join('\n');
  test.each([
    ['empty', base({ text: ' ', format: 'openapi' }), 'Import data cannot be empty.'],
    ['no format', base({ text: 'hello' }), 'Could not detect format. Please select a format manually.'],
    ['truncated JSON', base({ text: '{"openapi": "3.0.0", "paths": {', format: 'openapi' }), 'Failed to parse content as JSON or YAML'],
    ['YAML bomb', base({ text: `openapi: 3.0.0\n${bomb}`, format: 'openapi' }), 'Failed to parse content as JSON or YAML'],
    ['no openapi member', base({ text: '{}', format: 'openapi' }), 'Not a valid openapi/Swagger document'],
    ['matched by name only', base({ text: '{"nothing": true}', format: detectFormat('{"nothing": true}', 'my-openapi.json') }), 'Not a valid openapi/Swagger document'],
    ['no Postman info', base({ text: '{"item": []}', format: 'postman' }), 'Not a valid Postman collection'],
    ['own export of version 2', base({ text: '{"version": 2, "type": "request"}', format: 'tolvek' }), 'Unsupported Tolvek export format or version'],
    ['own export of an unknown type', base({ text: '{"version": 1, "type": "workspace"}', format: 'tolvek' }), 'Unknown Tolvek export type'],
    ['own export that is no JSON', base({ text: 'nope', format: 'tolvek' }), 'Invalid JSON'],
    ['undecodable cURL form data', base({ text: "curl https://a.test -d 'a=%zz' -d 'b=1'", format: 'curl' }), 'URI malformed'],
  ])('%s', (_n, input, message) => {
    const store = createAppStore();
    const before = store.getState().collections;
    let plan;
    try {
      plan = planImport(input);
    } catch (e) {
      expect((e as Error).message).toBe(message);
      expect(e instanceof ImportRefusal).toBe(message.endsWith('.') && !message.startsWith('Imported'));
    }
    expect(plan).toBeUndefined();
    expect(store.getState().collections).toBe(before);
  });
});

describe('planned imports', () => {
  const input = (over: Partial<ImportInput>): ImportInput => ({
    text: '',
    format: null,
    openApi: { requestNaming: 'url', folderOrganization: 'flat' },
    curlName: '',
    targetCollectionId: null,
    workspaceId: 'ws-default',
    collections: [{ id: 'c1', name: 'Target', workspaceId: 'ws-default', requests: [], folders: [] }],
    now: 1000,
    ...over,
  });

  test('cURL into a new collection or into a chosen one', () => {
    const store = createAppStore();
    const fresh = planImport(input({ text: 'curl https://a.test/users/list -u a:b', format: 'curl' }));
    expect(fresh.message).toMatch(/^Imported "cURL Import - .*"\.$/);
    fresh.actions.forEach((a) => store.dispatch(a));
    const made = store.getState().collections.collections.find((c) => c.id === 'coll-1000')!;
    expect(made.workspaceId).toBe('ws-default');
    expect(made.requests[0]).toMatchObject({ id: 'req-1000', name: 'https://a.test/users/list', method: 'GET' });
    expect(made.requests[0].auth).toBeUndefined();
    expect(made.requests[0].headers[0].key).toBe('Authorization');

    const into = planImport(input({ text: 'curl https://a.test', format: 'curl', curlName: ' Mine ', targetCollectionId: 'c1' }));
    expect(into.message).toBe('Imported request into "Target".');
    const gone = planImport(input({ text: 'curl https://a.test', format: 'curl', targetCollectionId: 'zz' }));
    expect(gone.message).toBe('Imported request into "selected collection".');
  });

  test('own folder and request exports with and without a target', () => {
    const folderText = JSON.stringify({ version: 1, type: 'folder', collectionId: 'x', folder: { name: 'F', folders: [], requests: [] } });
    expect(planImport(input({ text: folderText, format: 'tolvek', targetCollectionId: 'c1' })).message).toBe('Imported folder into "Target".');
    expect(planImport(input({ text: folderText, format: 'tolvek' })).message).toBe('Imported "Imported - F".');
    const reqText = JSON.stringify({ version: 1, type: 'request', request: { name: 'R' }, collectionVariables: [{ key: 'k', value: 'v' }] });
    const plan = planImport(input({ text: reqText, format: 'tolvek' }));
    expect(plan.message).toBe('Imported "Imported - R".');
    const action = plan.actions[0] as unknown as { payload: Collection };
    expect(action.payload.variables?.map((v) => v.key)).toEqual(['k']);
  });

  test('suggested cURL names', () => {
    expect(suggestCurlName('https://{{host}}/users/{{id}}?x=1')).toBe('/users/{{id}}');
    expect(suggestCurlName('{{base}}/a')).toBe('/{{base}}/a');
    expect(suggestCurlName('https://api.test/v1/users')).toBe('users');
    expect(suggestCurlName('https://api.test/')).toBe('api.test');
    expect(suggestCurlName('not a url')).toBe('not a url');
  });
});
