import { describe, expect, it } from 'vitest';
import type { Collection, Request } from '../../model/types';
import { newCollection, newFolder, newHttpRequest } from '../../model/defaults';
import { buildSearchIndex, fuzzyContains, markMatch, rankSearch, resultCountText, MAX_RESULTS } from './ranking';

const req = (name: string, url = '', method = 'GET'): Request => newHttpRequest({ name, url, method });

function fixture(): Collection[] {
  const users = newCollection('ws', { name: 'Users API', requests: [req('Get Users', 'https://api.test/users'), req('Create user', 'https://api.test/users', 'POST')] });
  const folder = newFolder('Admin');
  folder.requests.push(req('gtus status', 'https://admin.test/s'));
  const sub = newFolder('Deep');
  sub.requests.push(req('Zed', 'https://x.test/getstatus', 'PATCH'));
  folder.folders.push(sub);
  users.folders.push(folder);
  const other = newCollection('ws', { name: 'Gateway things', requests: [req('Ping', 'https://ping.test', 'OPTIONS')] });
  return [users, other];
}

describe('fuzzyContains', () => {
  it.each([
    ['get users', 'gtus', true],
    ['get users', 'users', true],
    ['get users', 'sug', false],
    ['', '', true],
    ['abc', 'abcd', false],
  ])('%j holds %j: %s', (text, q, expected) => {
    expect(fuzzyContains(text, q)).toBe(expected);
  });
});

describe('rankSearch', () => {
  const index = buildSearchIndex(fixture());
  const ranked = (q: string) => rankSearch(index, q).map((r) => [r.entry.name, r.score, r.field]);

  it('"gtus" finds Get Users by letters in order (70), below the names that contain it', () => {
    expect(ranked('gtus')).toEqual([
      ['gtus status', 100, 'name'],
      ['Get Users', 70, 'name'],
      ['Zed', 60, 'url'],
    ]);
  });

  it.each([
    ['name contains', 'create', [['Create user', 100, 'name']]],
    ['url contains, then url in order', 'getstatus', [['Zed', 90, 'url']]],
    ['method contains', 'patch', [['Zed', 40, 'method']]],
    ['method in order', 'ptc', [['Zed', 20, 'method']]],
    ['url in order', 'pngtst', [['Ping', 60, 'url']]],
    ['collection name contains and in order', 'gate', [['Gateway things', 100, 'name']]],
    ['query trimmed and lower-cased', '  PING ', [['Ping', 100, 'name']]],
  ])('%s', (_name, q, expected) => {
    expect(ranked(q as string)).toEqual(expected);
  });

  it('collections score 50 when their letters only appear in order; ties keep index order', () => {
    const r = ranked('usrs');
    expect(r).toEqual([
      ['Get Users', 70, 'name'],
      ['Create user', 60, 'url'],
      ['Users API', 50, 'name'],
    ]);
    expect(ranked('user').map((x) => x[0])).toEqual(['Users API', 'Get Users', 'Create user']);
  });

  it('an empty query finds nothing; results stop at 30', () => {
    expect(rankSearch(index, '   ')).toEqual([]);
    const many = newCollection('ws', { name: 'Many', requests: Array.from({ length: 50 }, (_, i) => req(`item ${i}`)) });
    const r = rankSearch(buildSearchIndex([many]), 'item');
    expect(r).toHaveLength(MAX_RESULTS);
    expect(r.map((x) => x.entry.name).slice(0, 3)).toEqual(['item 0', 'item 1', 'item 2']);
  });

  it('keeps the location breadcrumb: collection, then folders', () => {
    const hit = rankSearch(index, 'zed')[0]!.entry;
    expect(hit.kind === 'request' && hit.breadcrumb).toEqual(['Users API', 'Admin', 'Deep']);
  });
});

describe('markMatch and the count text', () => {
  it.each([
    ['Get Users', 'USER', { before: 'Get ', match: 'User', after: 's' }],
    ['Get Users', 'gtus', null],
    ['aXa', 'a', { before: '', match: 'a', after: 'Xa' }],
  ])('%j / %j', (text, q, expected) => {
    expect(markMatch(text, q)).toEqual(expected);
  });
  it.each([
    [0, '0 results'],
    [1, '1 result'],
    [2, '2 results'],
  ])('%i', (n, text) => expect(resultCountText(n)).toBe(text));
});
