import { describe, expect, it } from 'vitest';
import type { Collection, Environment, Request } from '../../model/types';
import { canonical, fileText, GITATTRIBUTES_TEXT, GITIGNORE_TEXT, manifest, planCollections, planEnvironments, exportedEnvironments } from './layout';
import { SECRET_PLACEHOLDER, redactRequest, redactUrl } from './redact';
import { safeName, staysInside, uniqueSegments } from './safeNames';

const req = (id: string, name: string, extra: Partial<Request> = {}): Request =>
  ({ id, name, method: 'GET', url: '', params: [], headers: [], body: { type: 'none' }, ...extra }) as Request;
const col = (id: string, name: string, extra: Partial<Collection> = {}): Collection => ({ id, name, workspaceId: 'ws', requests: [], folders: [], ...extra });

describe('safe names', () => {
  it.each([
    ['a/b: c?', 'a_b_c'],
    ['  spaced   out  ', 'spaced_out'],
    ['tab\there', 'tab_here'],
    ['<>:"/\\|?*', 'unnamed'],
    ['', 'unnamed'],
    ['..', '__'],
    ['.', '_'],
    ['.git', '_git'],
    ['...hidden', '___hidden'],
    ['x'.repeat(100), 'x'.repeat(80)],
    ['ctrl\u0001char', 'ctrl_char'],
  ])('%j becomes %j', (name, safe) => expect(safeName(name)).toBe(safe));

  it('suffixes later clashes with a stable id suffix', () => {
    const a = uniqueSegments([
      { id: 'r1', name: 'Get user' },
      { id: 'r2', name: 'Get  user' },
      { id: 'r3', name: 'other' },
    ]);
    expect(a[0]).toBe('Get_user');
    expect(a[1]).toMatch(/^Get_user-[0-9a-f]{6}$/);
    expect(a[2]).toBe('other');
    expect(uniqueSegments([{ id: 'r2', name: 'Get user' }], ['Get_user'])).toEqual([a[1]]);
  });

  it('keeps every path of a hostile workspace inside the folder and distinct', () => {
    const hostile = ['..', '.git', 'collection', 'folder', 'a/b: c?', 'same', 'same', 'y'.repeat(200), '../../etc/passwd', '/abs', '.'];
    const requests = hostile.map((n, i) => req(`r${i}`, n));
    const folders = hostile.map((n, i) => ({ id: `f${i}`, name: n, requests: hostile.map((m, k) => req(`fr${i}-${k}`, m)), folders: [] }));
    const collections = hostile.map((n, i) => col(`c${i}`, n, i === 0 ? { requests, folders } : {}));
    const files = [...planCollections(collections), ...planEnvironments(hostile.map((n, i) => ({ id: `e${i}`, name: n, variables: [] })))];
    const paths = files.map((f) => f.rel);
    for (const p of paths) {
      expect(staysInside(p), p).toBe(true);
      expect(p.split('/').some((seg) => seg.startsWith('.')), p).toBe(false);
      for (const seg of p.split('/')) expect(seg.length).toBeLessThanOrEqual(88);
    }
    expect(new Set(paths).size).toBe(paths.length);
    // Only the records themselves own collection.json and folder.json.
    for (const f of files) {
      if (f.rel.startsWith('collections/') && f.rel.endsWith('/collection.json')) expect(f.kind).toBe('collection');
      if (f.rel.startsWith('collections/') && f.rel.endsWith('/folder.json')) expect(f.kind).toBe('folder');
    }
  });
});

describe('file texts', () => {
  it('writes 2-space JSON with LF and no final line break', () => {
    const t = fileText({ a: 'x\r\ny', b: [1] });
    expect(t).toBe('{\n  "a": "x\\r\\ny",\n  "b": [\n    1\n  ]\n}');
    expect(t.endsWith('\n')).toBe(false);
  });

  it('compares records regardless of key order', () => {
    expect(canonical({ b: 1, a: { d: 2, c: [{ y: 1, x: 2 }] } })).toBe(canonical({ a: { c: [{ x: 2, y: 1 }], d: 2 }, b: 1 }));
    expect(canonical({ a: 1 })).not.toBe(canonical({ a: '1' }));
  });

  it('has the exact ignore and attribute files', () => {
    expect(GITIGNORE_TEXT.split('\n')).toEqual([
      '# Machine-local Tolvek state — never commit these',
      '.tolvek-local/',
      '.tolvek.env',
      '*.tolvek-session',
      '',
      '# OS noise',
      '.DS_Store',
      'Thumbs.db',
      '',
    ]);
    expect(GITATTRIBUTES_TEXT).toBe('# Normalize line endings to LF for all JSON files so cross-platform diffs are clean\n*.json text eol=lf\n');
  });

  it('lays out collections, nested folders and environments', () => {
    const c = col('c1', 'API', {
      description: 'd',
      updatedAt: 5,
      requests: [req('r1', 'List', { updatedAt: 9 })],
      folders: [{ id: 'f1', name: 'Users', requests: [req('r2', 'Get')], folders: [{ id: 'f2', name: 'Deep', requests: [req('r3', 'X')], folders: [] }] }],
    });
    const files = planCollections([c]);
    expect(files.map((f) => f.rel)).toEqual([
      'collections/API/collection.json',
      'collections/API/List.json',
      'collections/API/Users/folder.json',
      'collections/API/Users/Get.json',
      'collections/API/Users/Deep/folder.json',
      'collections/API/Users/Deep/X.json',
    ]);
    expect(fileText(files[0].record)).toBe('{\n  "id": "c1",\n  "name": "API",\n  "workspaceId": "ws",\n  "description": "d"\n}');
    expect(files[1].record).not.toHaveProperty('updatedAt');
    expect(files[4].record).toEqual({ id: 'f2', name: 'Deep', collectionId: 'c1' });
    const envs: Environment[] = [{ id: 'e1', name: 'Dev', variables: [], workspaceId: 'ws' }, { id: 'e2', name: 'Loose', variables: [] }];
    expect(exportedEnvironments(envs, 'ws').map((e) => e.id)).toEqual(['e1']);
    expect(exportedEnvironments(envs, 'other').map((e) => e.id)).toEqual(['e2']);
    expect(manifest(7, [c], envs)).toEqual({ version: '2.0.0', lastSync: 7, collections: [{ id: 'c1', name: 'API' }], environments: [{ id: 'e1', name: 'Dev' }, { id: 'e2', name: 'Loose' }] });
  });
});

describe('redaction', () => {
  const SECRETS = ['hdr-secret', 'svc-token', 'q-secret', 'bearer-secret', 'basic-pw', 'apikey-val', 'o1-cs', 'o1-ts', 'o2-at', 'cfg-cs', 'cfg-rt', 'var-secret', 'init-secret', 'url-secret', 'ex-secret'];
  const r = req('r1', 'Secretive', {
    url: 'https://h/x?api_key=url-secret&page=2&token={{tok}}',
    headers: [
      { id: 'h1', key: 'Authorization', value: 'hdr-secret', enabled: true },
      { id: 'h2', key: 'X-Service-Token', value: 'svc-token', enabled: true },
      { id: 'h3', key: 'authorization', value: ' {{token}} ', enabled: true },
      { id: 'h4', key: 'Accept', value: 'application/json', enabled: true },
    ],
    params: [
      { id: 'p1', key: 'Password', value: 'q-secret', enabled: true },
      { id: 'p2', key: 'page', value: '2', enabled: true },
    ],
    auth: {
      type: 'bearer',
      bearer: { token: 'bearer-secret', extra: 'dropped' } as never,
      basic: { username: 'me', password: 'basic-pw' },
      apikey: { key: 'k', value: 'apikey-val', addTo: 'header' },
      oauth1: { consumerKey: 'ck', consumerSecret: 'o1-cs', accessToken: 'at', tokenSecret: 'o1-ts' },
      oauth2: { accessToken: 'o2-at', tokenType: 'Bearer', headerPrefix: 'Bearer' },
      oauth2Config: { clientSecret: 'cfg-cs', refreshToken: 'cfg-rt', accessToken: '', clientId: 'public-id' },
    },
    examples: [
      {
        id: 'x1',
        name: 'ok',
        savedAt: 1,
        request: { method: 'GET', url: 'https://h/?token=ex-secret', headers: { Authorization: 'ex-secret' }, params: [], body: null },
        response: { status: 200, statusText: 'OK', time: 1, size: 1, headers: { 'set-cookie': 'ex-secret' }, body: '' },
      },
    ],
  });
  const c = col('c1', 'C', {
    requests: [r],
    variables: [
      { id: 'v1', key: 's', value: 'var-secret', initialValue: 'init-secret', type: 'secret' },
      { id: 'v2', key: 'plain', value: 'visible', type: 'default' },
    ],
  });
  const env: Environment = { id: 'e', name: 'E', variables: [{ id: 'v', key: 's', value: 'var-secret', type: 'secret' }, { id: 'v3', key: 'e', value: '', type: 'secret' }] };

  it('leaves no secret in any file text', () => {
    const text = [...planCollections([c]), ...planEnvironments([env])].map((f) => fileText(f.record)).join('\n');
    for (const s of SECRETS) expect(text, s).not.toContain(s);
    for (const kept of ['{{tok}}', ' {{token}} ', 'application/json', 'visible', 'public-id', 'page=2']) expect(text).toContain(kept);
  });

  it('keeps the data in the program unchanged and the bearer down to its token', () => {
    const out = redactRequest(r);
    expect(r.headers[0].value).toBe('hdr-secret');
    expect(out.auth?.bearer).toEqual({ token: SECRET_PLACEHOLDER });
    expect(out.auth?.oauth2Config?.accessToken).toBe('');
    expect(out.headers.map((h) => h.value)).toEqual([SECRET_PLACEHOLDER, SECRET_PLACEHOLDER, ' {{token}} ', 'application/json']);
    expect(planEnvironments([env])[0].record).toMatchObject({ variables: [{ value: SECRET_PLACEHOLDER }, { value: '' }] });
  });

  it.each([
    ['https://h/p?a=1', 'https://h/p?a=1'],
    ['https://h/p?client_secret=s#frag', `https://h/p?client_secret=${SECRET_PLACEHOLDER}#frag`],
    ['https://h/p?TOKEN=s&x', `https://h/p?TOKEN=${SECRET_PLACEHOLDER}&x`],
    ['https://h/p?auth=', 'https://h/p?auth='],
  ])('redacts query keys in the URL text: %s', (url, out) => expect(redactUrl(url)).toBe(out));
});
