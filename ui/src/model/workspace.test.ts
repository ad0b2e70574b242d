import { describe, expect, it } from 'vitest';
import type { Collection, Request } from './types';
import { newHttpRequest, newGraphQLRequest, newCollection, emptyBody, isWorkspaceLocked, mergeGitConfig, GIT_CONFIG_DEFAULTS } from './defaults';
import { walkCollection, buildCollectionIndex, findCollectionOfFolder, findCollectionOfRequest, findFolder } from './tree';
import { folderLocationText, requestLocationText } from './location';
import { sortCollectionsForDisplay } from './sorting';
import { resolveInheritedAuth } from './auth';
import { requestMatchesSearch } from './search';
import { extractPathParams, paramsFromUrl, reconcilePathParams, urlFromParams } from './urlParams';
import { buildSampleCollection, buildSampleEnvironments } from './seed';

const req = (id: string, name = id, extra: Partial<Request> = {}): Request => newHttpRequest({ id, name, ...extra });

function tree(): Collection {
  return {
    id: 'c1',
    name: 'Shop',
    workspaceId: 'ws-default',
    requests: [req('r-root')],
    folders: [
      {
        id: 'f1',
        name: 'Users',
        requests: [req('r-u1'), req('r-u2')],
        folders: [{ id: 'f1a', name: 'Admin', requests: [req('r-admin')], folders: [] }],
      },
      { id: 'f2', name: 'Orders', requests: [req('r-o1')], folders: [] },
    ],
  };
}

describe('records and defaults', () => {
  it('new records carry the documented defaults', () => {
    const http = newHttpRequest();
    expect(http).toMatchObject({ name: 'New Request', method: 'GET', url: '', params: [], headers: [], body: { type: 'none' }, requestType: 'rest' });
    expect(http.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newGraphQLRequest()).toMatchObject({ method: 'POST', body: { type: 'graphql', query: '', variables: '' }, requestType: 'graphql' });
    expect(newCollection('ws-x')).toMatchObject({ name: 'New Collection', workspaceId: 'ws-x', requests: [], folders: [] });
  });

  it.each([
    ['raw', { type: 'raw', subType: 'text', content: '' }],
    ['form-data', { type: 'form-data', pairs: [] }],
    ['x-www-form-urlencoded', { type: 'x-www-form-urlencoded', pairs: [] }],
    ['graphql', { type: 'graphql', query: '', variables: '' }],
    ['binary', { type: 'binary' }],
    ['none', { type: 'none' }],
  ])('empty body of %s', (type, body) => {
    expect(emptyBody(type)).toEqual(body);
  });

  it('git config overlays defaults, stored, then new fields', () => {
    expect(mergeGitConfig(undefined, { enabled: true })).toEqual({ ...GIT_CONFIG_DEFAULTS, enabled: true });
    expect(mergeGitConfig({ ...GIT_CONFIG_DEFAULTS, branch: 'dev' }, { gitPath: '/usr/bin/git' })).toMatchObject({ branch: 'dev', gitPath: '/usr/bin/git', syncInterval: 'change' });
  });

  it.each([
    [undefined, false],
    [false, false],
    [true, true],
  ])('locked %s counts as %s', (locked, expected) => {
    expect(isWorkspaceLocked({ locked })).toBe(expected);
  });
});

describe('tree walks', () => {
  it('visits root requests, then folders depth-first with their paths', () => {
    const walked = [...walkCollection(tree())].map((w) => [w.request.id, w.folderPath.join('/')]);
    expect(walked).toEqual([
      ['r-root', ''],
      ['r-u1', 'Users'],
      ['r-u2', 'Users'],
      ['r-admin', 'Users/Admin'],
      ['r-o1', 'Orders'],
    ]);
  });

  it('finds collections and folders by id and builds both maps', () => {
    const other: Collection = { ...newCollection('ws-default'), id: 'c2', name: 'Other', requests: [req('r-x')] };
    const all = [tree(), other];
    expect(findCollectionOfRequest(all, 'r-admin')?.id).toBe('c1');
    expect(findCollectionOfRequest(all, 'r-x')?.id).toBe('c2');
    expect(findCollectionOfRequest(all, 'nope')).toBeNull();
    expect(findCollectionOfFolder(all, 'f1a')?.id).toBe('c1');
    expect(findFolder(all[0], 'f1a')?.name).toBe('Admin');
    const index = buildCollectionIndex(all);
    expect(index.requestToCollection.get('r-o1')).toBe('c1');
    expect(index.requestToCollection.get('r-x')).toBe('c2');
    expect(index.folderToCollection.get('f1a')).toBe('c1');
    expect(index.requestToCollection.size).toBe(6);
  });

  it('keeps requests of the same name apart by id', () => {
    const c = tree();
    c.folders[1].requests.push(req('r-o2', 'r-o1'));
    const names = [...walkCollection(c)].filter((w) => w.request.name === 'r-o1').map((w) => w.request.id);
    expect(names).toEqual(['r-o1', 'r-o2']);
  });

  it('writes location texts with the › separator', () => {
    const all = [tree()];
    expect(requestLocationText(all, 'r-root')).toBe('Shop');
    expect(requestLocationText(all, 'r-admin')).toBe('Shop \u203A Users \u203A Admin');
    expect(folderLocationText(all, 'f1a')).toBe('Shop \u203A Users');
    expect(folderLocationText(all, 'f1')).toBe('Shop');
    expect(requestLocationText(all, 'missing')).toBeNull();
  });

  it('lists favourites first, then by name', () => {
    const mk = (id: string, name: string | undefined, isFavorite?: boolean) => ({ ...newCollection('w'), id, name: name as string, isFavorite });
    const sorted = sortCollectionsForDisplay([mk('a', 'beta'), mk('b', 'alpha'), mk('c', 'zeta', true), mk('d', undefined)]);
    expect(sorted.map((c) => c.id)).toEqual(['c', 'd', 'b', 'a']);
  });
});

describe('inherited auth and search', () => {
  it('takes a copy of the collection auth; folders do not count; none without it', () => {
    const c = tree();
    const r = req('r-admin', 'x', { auth: { type: 'inherit' } });
    expect(resolveInheritedAuth(r, c)).toEqual({ type: 'none' });
    expect(resolveInheritedAuth(r, null)).toEqual({ type: 'none' });
    c.auth = { type: 'bearer', bearer: { token: 't' } };
    const resolved = resolveInheritedAuth(r, c);
    expect(resolved).toEqual(c.auth);
    expect(resolved).not.toBe(c.auth);
    expect(resolveInheritedAuth(req('a', 'a', { auth: { type: 'basic', basic: { username: 'u', password: 'p' } } }), c).type).toBe('basic');
    expect(resolveInheritedAuth(req('b'), c)).toEqual({ type: 'none' });
  });

  it.each([
    ['', true],
    ['   ', true],
    ['users', true],
    ['  LIST ', true],
    ['post', true],
    ['orders', false],
  ])('search %j matches %s', (text, expected) => {
    expect(requestMatchesSearch({ name: 'List Users', url: 'https://x/users', method: 'POST' }, text)).toBe(expected);
  });
});

describe('URL parameters', () => {
  it('rebuilds rows from the query, reusing old rows in order', () => {
    const old = [
      { id: 'a0', key: 'a', value: '0', enabled: true },
      { id: 'a5', key: 'a', value: '5', enabled: false },
    ];
    const rows = paramsFromUrl('https://x/p?a=1&a=2', old);
    expect(rows.map((r) => [r.key, r.value, r.enabled])).toEqual([
      ['a', '1', true],
      ['a', '2', true],
      ['a', '5', false],
    ]);
    expect(rows[0].id).toBe('a0');
    expect(rows[1].id).not.toBe('a0');
    expect(rows[2].id).toBe('a5');
  });

  it.each([
    ['no query keeps only disabled and blank-key rows', 'https://x/p', [' :', 'c:3']],
    ['empty pieces are skipped, no "=" means empty value', 'https://x?&flag&&k=v=w#frag=1', ['flag:', 'k:v=w', 'c:3']],
  ])('%s', (_t, url, expected) => {
    const old = [
      { id: '1', key: 'a', value: '1', enabled: true },
      { id: '2', key: ' ', value: '', enabled: true },
      { id: '3', key: 'c', value: '3', enabled: false },
    ];
    expect(paramsFromUrl(url, old).map((r) => `${r.key}:${r.value}`)).toEqual(expected);
  });

  it.each([
    ['https://x/p?old=1#top', [['a', '1', true], ['', 'x', true], ['b', '', true], ['c', '3', false]], 'https://x/p?a=1&b=#top'],
    ['https://x/p?old=1', [['c', '3', false]], 'https://x/p'],
    ['{{base}}/p#f?x', [['q', '{{v}}', true]], '{{base}}/p?q={{v}}#f?x'],
  ])('URL from rows of %s', (url, rows, expected) => {
    const params = rows.map(([key, value, enabled], i) => ({ id: String(i), key: key as string, value: value as string, enabled: enabled as boolean }));
    expect(urlFromParams(url, params)).toBe(expected);
  });

  it('finds path parameters after the authority, first occurrence only', () => {
    expect(extractPathParams('https://host:8080/users/:id/posts/:post_id/:id?x=:q#:h')).toEqual(['id', 'post_id']);
    expect(extractPathParams('{{base}}/a/:_x1/:9no')).toEqual(['_x1']);
    const rows = reconcilePathParams('/u/:id/:slug', [{ id: 'keep', key: 'slug', value: 's', enabled: true }]);
    expect(rows.map((r) => [r.key, r.value, r.enabled])).toEqual([['id', '', true], ['slug', 's', true]]);
    expect(rows[1].id).toBe('keep');
  });
});

describe('seed data', () => {
  it('builds the sample collection and environments', () => {
    const c = buildSampleCollection('ws-default');
    expect(c).toMatchObject({ id: 'default-collection', name: 'Default Collection', description: 'A sample collection for demo purposes.', workspaceId: 'ws-default', folders: [] });
    expect(c.requests.map((r) => [r.name, r.method])).toEqual([['Get Countries', 'GET'], ['Create Post', 'POST']]);
    expect(c.requests[0].url).toMatch(/^https:\/\/.+\/api\/v1\/meta\/countries$/);
    expect(c.requests[1].url).toMatch(/^https:\/\/.+\/posts$/);
    expect(c.requests[1].headers).toMatchObject([{ key: 'Content-type', value: 'application/json; charset=UTF-8', enabled: true }]);
    const body = c.requests[1].body as { type: string; subType: string; content: string };
    expect(body.subType).toBe('json');
    expect(body.content.split('\n')).toHaveLength(5);
    expect(JSON.parse(body.content)).toEqual({ title: 'foo', body: 'bar', userId: 1 });
    const envs = buildSampleEnvironments();
    expect(envs.map((e) => e.name)).toEqual(['Development', 'Production']);
    expect(envs.map((e) => e.variables.map((v) => v.key))).toEqual([['baseUrl', 'apiKey'], ['baseUrl', 'apiKey']]);
    expect(envs[0].variables[1].value).toBe('dvl-plume-gato');
    expect(envs[1].variables[1].value).toBe('prd-plume-gatox');
    expect(envs.every((e) => e.workspaceId === undefined && e.color === undefined)).toBe(true);
  });
});
