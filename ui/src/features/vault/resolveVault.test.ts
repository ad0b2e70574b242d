import { describe, expect, it, vi } from 'vitest';
import { hostAllowed, resolveVaultReferencesInRequest, resolveVaultReferencesInString } from './resolveVault';
import { resolveVaultReferences } from './index';
import type { VaultSecretRecord } from '../../store/slices/vaultSlice';
import type { Request } from '../../model/types';

const rec = (key: string, allowedDomains = '', enabled = true): VaultSecretRecord => ({ id: key, key, enabled, allowedDomains });
const secrets = [
  rec('open'),
  rec('sub', '*.example.com'),
  rec('exact', ' api.example.org , '),
  rec('off', '', false),
  rec('gone'),
];
const values: Record<string, string> = { open: 'O', sub: 'S', exact: 'E', off: 'X' };
const reader = () => vi.fn(async (name: string) => values[name] ?? null);

describe('resolveVaultReferencesInString', () => {
  it.each([
    ['no reference', 'plain {{var}}', 'https://a.test', 'plain {{var}}'],
    ['any host', 'x{{vault:open}}y', 'https://anything.test', 'xOy'],
    ['padded name', '{{vault: open }}', undefined, 'O'],
    ['the domain itself', '{{vault:sub}}', 'https://example.com/p', 'S'],
    ['a sub-domain', '{{vault:sub}}', 'https://a.b.example.com', 'S'],
    ['host case', '{{vault:sub}}', 'https://API.Example.COM', 'S'],
    ['a look-alike host', '{{vault:sub}}', 'https://badexample.com', '{{vault:sub}}'],
    ['the exact host', '{{vault:exact}}', 'https://api.example.org:8443/x', 'E'],
    ['a sub-domain of an exact host', '{{vault:exact}}', 'https://x.api.example.org', '{{vault:exact}}'],
    ['an unparseable target', '{{vault:sub}}', 'not a url', '{{vault:sub}}'],
    ['an unparseable target, unrestricted', '{{vault:open}}', 'not a url', 'O'],
    ['a disabled secret', '{{vault:off}}', undefined, '{{vault:off}}'],
    ['no value in the keychain', '{{vault:gone}}', undefined, '{{vault:gone}}'],
    ['an unknown name', '{{vault:nope}}', undefined, '{{vault:nope}}'],
    ['mixed', '{{vault:open}}-{{vault:off}}-{{vault:open}}', undefined, 'O-{{vault:off}}-O'],
    ['an empty name', '{{vault:}}', undefined, '{{vault:}}'],
  ])('%s', async (_name, text, target, expected) => {
    expect(await resolveVaultReferencesInString(text, secrets, target, reader())).toBe(expected);
  });

  it('reads each distinct name once', async () => {
    const read = reader();
    await resolveVaultReferencesInString('{{vault:open}}{{vault: open}}{{vault:sub}}', secrets, 'https://example.com', read);
    expect(read.mock.calls.map((c) => c[0]).sort()).toEqual(['open', 'sub']);
  });

  it('keeps the reference when the read fails', async () => {
    const read = vi.fn(async () => {
      throw new Error('locked');
    });
    expect(await resolveVaultReferencesInString('{{vault:open}}', secrets, undefined, read)).toBe('{{vault:open}}');
  });
});

it.each([
  ['*.d.com', 'd.com', true],
  ['*.d.com', 'x.d.com', true],
  ['*.d.com', 'xd.com', false],
  ['d.com', 'x.d.com', false],
  [' , ,', 'd.com', false],
  ['a.com, *.b.com', 'q.b.com', true],
])('hostAllowed(%j, %j) = %s', (patterns, host, ok) => {
  expect(hostAllowed(host, patterns)).toBe(ok);
});

describe('a request', () => {
  const request: Request = {
    id: 'r',
    name: 'r',
    method: 'POST',
    url: 'https://example.com/{{vault:open}}',
    params: [{ id: 'p', key: '{{vault:open}}', value: '{{vault:sub}}', enabled: true }],
    pathParams: [{ id: 'pp', key: '{{vault:open}}', value: '{{vault:open}}', enabled: true }],
    headers: [{ id: 'h', key: '{{vault:open}}', value: 'Bearer {{vault:sub}}', enabled: true }],
    body: { type: 'x-www-form-urlencoded', pairs: [{ id: 'f', key: '{{vault:open}}', value: '{{vault:open}}', enabled: true }] },
    auth: { type: 'basic', basic: { username: '{{vault:open}}', password: '{{vault:sub}}' }, bearer: { token: '{{vault:open}}' }, apikey: { key: '{{vault:open}}', value: '{{vault:sub}}', addTo: 'header' } },
  };

  it('resolves the fields that are sent, with one read per name', async () => {
    const read = reader();
    const { request: out, secrets: used } = await resolveVaultReferencesInRequest(request, secrets, 'https://example.com/', read);
    expect(out.url).toBe('https://example.com/O');
    expect(out.params[0]).toMatchObject({ key: 'O', value: 'S' });
    expect(out.pathParams?.[0]).toMatchObject({ key: '{{vault:open}}', value: 'O' });
    expect(out.headers[0]).toMatchObject({ key: '{{vault:open}}', value: 'Bearer S' });
    expect(out.body).toMatchObject({ pairs: [{ key: '{{vault:open}}', value: 'O' }] });
    expect(out.auth).toMatchObject({ basic: { username: 'O', password: 'S' }, bearer: { token: 'O' }, apikey: { key: 'O', value: 'S' } });
    expect(used.sort()).toEqual(['O', 'S']);
    expect(read).toHaveBeenCalledTimes(2);
    expect(request.url).toContain('{{vault:open}}');
  });

  it('checks domains against the URL as sent', async () => {
    const { request: out } = await resolveVaultReferencesInRequest(request, secrets, 'https://evil.test/', reader());
    expect(out.headers[0].value).toBe('Bearer {{vault:sub}}');
    expect(out.url).toBe('https://example.com/O');
  });

  it.each([
    ['raw', { type: 'raw', subType: 'json', content: '{"k":"{{vault:open}}"}' }, { content: '{"k":"O"}' }],
    ['graphql', { type: 'graphql', query: 'q {{vault:open}}', variables: '{"v":"{{vault:open}}"}' }, { query: 'q O', variables: '{"v":"O"}' }],
  ] as const)('resolves a %s body', async (_n, body, expected) => {
    const { request: out } = await resolveVaultReferencesInRequest({ ...request, body: body as Request['body'] }, secrets, 'https://x.test', reader());
    expect(out.body).toMatchObject(expected);
  });

  it('leaves everything while the vault is locked', async () => {
    const out = await resolveVaultReferences({ isUnlocked: false, secrets }, request, 'https://example.com');
    expect(out.request).toBe(request);
    expect(out.secrets).toEqual([]);
  });
});
