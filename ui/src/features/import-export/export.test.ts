import { describe, expect, test } from 'vitest';
import { parse as parseYaml } from 'yaml';
import type { Collection, Request } from '../../model/types';
import {
  blankSecrets,
  collectionExport,
  environmentFile,
  environmentFileName,
  exportFileName,
  requestExport,
  safeName,
  stamp,
} from './ownExport';
import { baseUrlOf, generateOpenApi, inferSchema, operationIdOf, operationPath, serialiseSpec } from './openapi';

const req = (fields: Partial<Request>): Request => ({
  id: fields.id ?? `r-${Math.random()}`,
  name: '',
  method: 'GET',
  url: '',
  params: [],
  headers: [],
  body: { type: 'none' },
  ...fields,
});

const collection = (fields: Partial<Collection>): Collection => ({
  id: 'c1',
  name: 'Shop',
  workspaceId: 'ws1',
  requests: [],
  folders: [],
  ...fields,
});

describe('own export', () => {
  const vars = [
    { id: 'v1', key: 'token', value: 's3cret', initialValue: 'init', type: 'secret' as const, enabled: false },
    { id: 'v2', key: 'host', value: 'api.test', type: 'default' as const },
  ];
  test('a secret variable leaves no value and no initial value; the others keep theirs', () => {
    const e = collectionExport(collection({ variables: vars }), [{ id: 'ws1', name: 'Team' }]);
    expect(e.type).toBe('collection');
    if (e.type !== 'collection') return;
    expect(e.version).toBe(1);
    expect(e.workspace).toEqual({ id: 'ws1', name: 'Team' });
    expect(e.collection.variables).toEqual([
      { id: 'v1', key: 'token', value: '', initialValue: '', type: 'secret', enabled: false },
      { id: 'v2', key: 'host', value: 'api.test', type: 'default' },
    ]);
    expect(vars[0].value).toBe('s3cret'); // the store's record is untouched
  });
  test('a request carries its collection id and variables; an unknown workspace is null', () => {
    const r = req({ id: 'r1', name: 'List' });
    const e = requestExport(r, collection({ variables: vars, workspaceId: 'gone' }), []);
    expect(e).toMatchObject({ type: 'request', version: 1, workspace: null, collectionId: 'c1', request: { id: 'r1' } });
    if (e.type === 'request') expect(e.collectionVariables.map((v) => v.value)).toEqual(['', 'api.test']);
    expect(requestExport(r, collection({}), [])).toMatchObject({ collectionVariables: [] });
  });
  test('blankSecrets leaves a missing initial value missing', () => {
    expect(blankSecrets([{ id: 'a', key: 'k', value: 'v', type: 'secret' }])).toEqual([{ id: 'a', key: 'k', value: '', type: 'secret' }]);
  });
});

describe('files and names', () => {
  const now = new Date('2026-01-31T10:20:30.123Z');
  test.each([
    [() => safeName('Get user (v2)!'), 'get_user__v2__'],
    [() => safeName(''), 'untitled'],
    [() => stamp(now), '2026-01-31T10-20-30-123Z'],
    [() => exportFileName('collection', 'My API', 'json', now), 'collection-my_api-2026-01-31T10-20-30-123Z.json'],
    [() => exportFileName('openapi', 'Pay', 'yaml', now), 'openapi-pay-2026-01-31T10-20-30-123Z.yaml'],
    [() => environmentFileName('Prod / EU'), 'prod___eu.environment.json'],
  ])('%#', (f, want) => expect(f()).toBe(want));

  test('environment file: member order, secrets blank, enabled false only when false, colour null', () => {
    const file = environmentFile(
      {
        id: 'env-1',
        name: 'Prod',
        variables: [
          { id: 'a', key: 'k', value: 'v' },
          { id: 'b', key: 's', value: 'x', type: 'secret', enabled: false },
        ],
      },
      now,
    );
    expect(Object.keys(file)).toEqual(['id', 'name', 'values', 'color', '_tolvek_variable_scope', '_tolvek_exported_at', '_tolvek_exported_using']);
    expect(file.values).toEqual([
      { key: 'k', value: 'v', type: 'default', enabled: true },
      { key: 's', value: '', type: 'secret', enabled: false },
    ]);
    expect(file.color).toBeNull();
    expect(file._tolvek_exported_at).toBe(now.toISOString());
  });
});

describe('OpenAPI generation', () => {
  test('paths from variables, base of the most common host, ids from names', () => {
    expect(operationPath('{{baseUrl}}/users/{{id}}', 'https://placeholder')).toEqual({ path: '/{baseUrl}/users/{id}' });
    // A placeholder named twice is invalid in a path: the repeat gets its own name.
    expect(operationPath('/anything/:id/{{action}}/{{id}}', null)).toEqual({ path: '/anything/{id}/{action}/{id_2}' });
    expect(baseUrlOf(['https://a.test/1', 'https://b.test/x', 'https://a.test/2', 'https://a.test/3'])).toBe('https://a.test');
    expect(baseUrlOf(['https://b.test/1', 'https://a.test/1'])).toBe('https://b.test');
    expect(baseUrlOf(['/relative', ''])).toBeNull();
    expect(operationIdOf('Get user (v2)!', 'get', '/x')).toBe('Get_user_v2');
    expect(operationIdOf('', 'post', '/users/{id}')).toBe('post_users_id');
    expect(operationIdOf('  ', 'get', '/')).toBe('get_root');
  });

  test('a request on another host keeps its own path and gets its own server', () => {
    const c = collection({
      requests: [
        req({ url: 'https://a.test/one' }),
        req({ url: 'https://a.test/two', method: 'POST' }),
        req({ url: 'https://b.test/x?y=1' }),
      ],
    });
    const doc = generateOpenApi(c, 'API', '3.0') as { servers: unknown; paths: Record<string, Record<string, unknown>> };
    expect(doc.servers).toEqual([{ url: 'https://a.test' }]);
    expect(Object.keys(doc.paths)).toEqual(['/one', '/two', '/x']);
    expect(doc.paths['/x'].servers).toEqual([{ url: 'https://b.test' }]);
    expect(doc.paths['/one'].servers).toBeUndefined();
  });

  test('schema inference to depth 4, the body as example', () => {
    expect(inferSchema({ a: [1, 2.5], b: null }, '3.0')).toEqual({
      type: 'object',
      properties: { a: { type: 'array', items: { type: 'integer', example: 1 } }, b: { nullable: true } },
    });
    expect(inferSchema(null, '3.1')).toEqual({ type: 'null' });
    expect(inferSchema({ a: { b: { c: { d: 1 } } } }, '3.0')).toEqual({
      type: 'object',
      properties: { a: { type: 'object', properties: { b: { type: 'object', properties: { c: { type: 'object', properties: { d: {} } } } } } } },
    });
  });

  test('a JSON body holding "$ref" texts is described by its schema only', () => {
    const body = (content: string) => collection({ requests: [req({ method: 'POST', url: 'https://a.test/s', body: { type: 'raw', subType: 'json', content } })] });
    const media = (content: string) => (generateOpenApi(body(content), 'S', '3.1') as any).paths['/s'].post.requestBody.content['application/json'];
    expect(media('{"items": [{"$ref": "other.json"}]}').example).toBeUndefined();
    expect(media('{"items": [{"$ref": "other.json"}]}').schema.type).toBe('object');
    expect(media('{"ref": "#/x"}').example).toEqual({ ref: '#/x' });
  });

  const rich = collection({
    description: 'The shop',
    requests: [
      req({
        name: 'Get user',
        url: 'https://api.test/users/:id?fields=a',
        params: [
          { id: 'p', key: 'fields', value: 'a', enabled: true },
          { id: 'q', key: 'off', value: '', enabled: false },
        ],
        headers: [
          { id: 'h1', key: 'X-Trace', value: 't', enabled: true },
          { id: 'h2', key: 'Accept', value: 'x', enabled: true },
          { id: 'h3', key: 'Authorization', value: 'Bearer abc', enabled: true },
        ],
      }),
    ],
    folders: [
      {
        id: 'f1',
        name: 'Orders',
        requests: [
          req({
            name: 'Create',
            method: 'POST',
            url: 'https://api.test/orders',
            body: { type: 'raw', subType: 'json', content: '{"n": 2, "big": 12345678901234567890}' },
            auth: { type: 'basic', basic: { username: 'u', password: 'p' } },
          }),
          req({ name: 'Create', method: 'PUT', url: 'https://api.test/orders/{{id}}', body: { type: 'form-data', pairs: [{ id: 'x', key: 'f', value: 'v', enabled: true }] } }),
        ],
        folders: [{ id: 'f2', name: 'Items', requests: [req({ name: 'List items', url: 'https://api.test/items', auth: { type: 'apikey', apikey: { key: 'K', value: 'v', addTo: 'header' } } })], folders: [] }],
      },
    ],
  });

  test('OpenAPI 3: parameters, bodies, security, tags, unique operation ids', () => {
    const doc = generateOpenApi(rich, 'Shop API', '3.1') as Record<string, any>;
    expect(doc.openapi).toBe('3.1.0');
    expect(doc.info).toEqual({ title: 'Shop API', version: '1.0.0', description: 'The shop' });
    expect(doc.tags).toEqual([{ name: 'Orders' }, { name: 'Orders/Items' }]);
    const get = doc.paths['/users/{id}'].get;
    expect(get.parameters).toEqual([
      { name: 'id', in: 'path', required: true, schema: { type: 'string' } },
      { name: 'fields', in: 'query', required: false, schema: { type: 'string', example: 'a' } },
      { name: 'X-Trace', in: 'header', required: false, schema: { type: 'string', example: 't' } },
    ]);
    expect(get.security).toEqual([{ bearerAuth: [] }]);
    expect(get.tags).toBeUndefined();
    const post = doc.paths['/orders'].post;
    expect(post.operationId).toBe('Create');
    expect(doc.paths['/orders/{id}'].put.operationId).toBe('Create_2');
    expect(post.requestBody.content['application/json'].schema.properties.n).toEqual({ type: 'integer', example: 2 });
    expect(doc.paths['/orders/{id}'].put.requestBody.content['multipart/form-data'].schema).toEqual({
      type: 'object',
      properties: { f: { type: 'string', example: 'v' } },
    });
    expect(doc.components.securitySchemes).toEqual({
      bearerAuth: { type: 'http', scheme: 'bearer' },
      basicAuth: { type: 'http', scheme: 'basic' },
      apiKeyAuth: { type: 'apiKey', in: 'header', name: 'K' },
    });
    expect(doc.paths['/items'].get.responses).toEqual({ '200': { description: 'Successful response' } });
  });

  test('Swagger 2.0: host and base path, body parameters, typed parameters, 2.0 security kinds', () => {
    const doc = generateOpenApi(rich, 'Shop API', '2.0') as Record<string, any>;
    expect(doc.swagger).toBe('2.0');
    expect(doc.host).toBe('api.test');
    expect(doc.basePath).toBe('/');
    const post = doc.paths['/orders'].post;
    expect(post.requestBody).toBeUndefined();
    expect(post.consumes).toEqual(['application/json']);
    expect(post.produces).toEqual(['application/json']);
    expect(post.parameters.at(-1)).toMatchObject({ in: 'body', name: 'body', required: false });
    expect(doc.paths['/users/{id}'].get.parameters[0]).toEqual({ name: 'id', in: 'path', required: true, type: 'string' });
    expect(doc.securityDefinitions).toEqual({
      bearerAuth: { type: 'apiKey', in: 'header', name: 'Authorization' },
      basicAuth: { type: 'basic' },
      apiKeyAuth: { type: 'apiKey', in: 'header', name: 'K' },
    });
  });

  test('YAML and JSON texts read back to the same document', () => {
    const doc = generateOpenApi(rich, 'Shop API', '3.0');
    expect(parseYaml(serialiseSpec(doc, 'yaml'))).toEqual(doc);
    expect(JSON.parse(serialiseSpec(doc, 'json'))).toEqual(doc);
  });

  test('a later request with the same path and method replaces the earlier one', () => {
    const doc = generateOpenApi(
      collection({ requests: [req({ name: 'A', url: 'https://a.test/x' }), req({ name: 'B', url: 'https://a.test/x' })] }),
      '',
      '3.0',
    ) as Record<string, any>;
    expect(doc.info.title).toBe('Exported API');
    expect(doc.paths['/x'].get.summary).toBe('B');
  });
});
