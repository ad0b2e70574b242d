import { describe, expect, it } from 'vitest';
import type { Collection, KeyValue, Request } from '../../model/types';
import { maskSecret } from './masking';
import { readinessChecks, readinessScore, readinessTone } from './readiness';
import { docsCurlExample } from './curlExample';
import { codeBlock, link, wrapSelection } from './markdownEdits';

const kv = (key: string, value: string, extra: Partial<KeyValue> = {}): KeyValue => ({ id: key, key, value, enabled: true, ...extra });
const req = (fields: Partial<Request> = {}): Request => ({ id: 'r', name: 'List', method: 'GET', url: 'https://api.test/items', params: [], headers: [], body: { type: 'none' }, ...fields });
const col = (fields: Partial<Collection> = {}): Collection => ({ id: 'c', name: 'C', workspaceId: 'w', requests: [req()], folders: [], ...fields });

describe('maskSecret', () => {
  it.each([
    ['', ''],
    ['abc', '••••'],
    ['abcd', '••••'],
    ['abcdefgh', 'abcd••••••••'],
    ['abcde', 'abcd••••••••'],
  ])('%j → %j', (v, want) => expect(maskSecret(v)).toBe(want));
});

describe('readiness', () => {
  const failed = (c: Collection) => readinessChecks(c).filter((x) => !x.ok).map((x) => x.label);
  it('one undocumented request, nothing else: 20 %, only name and URL pass', () => {
    const checks = readinessChecks(col());
    expect(checks.filter((c) => c.ok).map((c) => c.label)).toEqual(['All endpoints named', 'All endpoints have a URL']);
    expect(readinessScore(checks)).toBe(20);
    expect(readinessTone(20)).toBe('danger');
  });
  it('everything documented: 100 %', () => {
    const folder = { id: 'f', name: 'F', folders: [], requests: [req({ id: 'r2', description: 'd', params: [kv('q', '1', { description: 'q' })], body: { type: 'raw', subType: 'json', content: '{}' } })] };
    const c = col({ description: 'API', auth: { type: 'bearer' }, variables: [{ id: 'v', key: 'baseUrl', value: 'x' }], requests: [req({ url: '{{baseUrl}}/a', description: 'd' })], folders: [folder] });
    expect(failed(c)).toEqual([]);
    expect(readinessScore(readinessChecks(c))).toBe(100);
    expect(readinessTone(100)).toBe('success');
  });
  it.each<[string, Partial<Collection>, string]>([
    ['nested request without a name', { folders: [{ id: 'f', name: 'F', requests: [], folders: [{ id: 'g', name: 'G', folders: [], requests: [req({ name: ' ' })] }] }] }, 'All endpoints named'],
    ['a disabled query row does not count, an enabled one without description fails', { requests: [req({ params: [kv('a', '1', { enabled: false, description: 'x' }), kv('b', '2')] })] }, 'Query param descriptions'],
    ['blank raw body', { requests: [req({ body: { type: 'raw', subType: 'json', content: '  ' } })] }, 'Request body examples'],
    ['auth none is not documented', { auth: { type: 'none' } }, 'Authentication documented'],
  ])('%s', (_n, fields, label) => expect(failed(col(fields))).toContain(label));
  it('colour thresholds', () => expect([59, 60, 99].map(readinessTone)).toEqual(['danger', 'warning', 'warning']));
});

describe('docsCurlExample', () => {
  it('plain input: the documented text, secrets masked', () => {
    const r = req({ method: 'POST', headers: [kv('Accept', 'application/json'), kv('Off', 'x', { enabled: false })], body: { type: 'raw', subType: 'json', content: "{\"a\":\"it's\"}" } });
    expect(docsCurlExample(r, { type: 'bearer', bearer: { token: 'secret-token' } })).toBe(
      "curl -X POST 'https://api.test/items' \\\n  -H 'Authorization: Bearer secr••••••••' \\\n  -H 'Accept: application/json' \\\n  -d '{\"a\":\"it'\\''s\"}'",
    );
  });
  it.each<[string, Partial<Request>, Parameters<typeof docsCurlExample>[1], string]>([
    ['empty URL gives the example URL', { url: '' }, null, "curl -X GET 'https://api.example.com/endpoint'"],
    ['basic masks only the password', {}, { type: 'basic', basic: { username: 'ann', password: 'pw' } }, "  -u 'ann:••••'"],
    ['api key header with default name', {}, { type: 'apikey', apikey: { key: '', value: 'k123456', addTo: 'header' } }, "  -H 'X-API-Key: k123••••••••'"],
    ['form-data pairs', { body: { type: 'form-data', pairs: [kv('a', '1')] } }, null, "  -F 'a=1'"],
    ['urlencoded pairs', { body: { type: 'x-www-form-urlencoded', pairs: [kv('a', 'b c')] } }, null, "  --data-urlencode 'a=b c'"],
    ['a URL with $(…) and a quote stays one word', { url: "https://h/$(touch x)'`id`" }, null, "curl -X GET 'https://h/$(touch x)'\\''`id`'"],
    ['an odd method is quoted', { method: 'G T' }, null, "curl -X 'G T' "],
    ['header names are quoted with their value', { headers: [kv("X-'a", '$(id)')] }, null, "  -H 'X-'\\''a: $(id)'"],
  ])('%s', (_n, fields, auth, fragment) => expect(docsCurlExample(req(fields), auth)).toContain(fragment));
});

describe('markdown toolbar edits', () => {
  it.each([
    ['bold wraps the selection and keeps it selected', wrapSelection('say hi', 4, 6, '**', 'bold text'), { text: 'say **hi**', start: 6, end: 8 }],
    ['bold without selection inserts the default', wrapSelection('x', 1, 1, '**', 'bold text'), { text: 'x**bold text**', start: 3, end: 12 }],
    ['code block on its own lines after text', codeBlock('ab', 2, 2), { text: 'ab\n```\ncode here\n```', start: 7, end: 16 }],
    ['code block at a line start adds no break', codeBlock('a\nb', 2, 3), { text: 'a\n```\nb\n```', start: 6, end: 7 }],
    ['link', link('go', 0, 2), { text: '[go](url)', start: 1, end: 3 }],
  ])('%s', (_n, got, want) => expect(got).toEqual(want));
});
