import { describe, expect, it } from 'vitest';
import { djb2Base36, isSensitiveHeader, redactHeaders, redactValue } from '../../request/console/redaction';
import { consoleBodyText, ownText } from '../../request/console/bodyText';
import { consoleText, entryText, redirectLines } from './consoleText';
import { createConsoleLogger, consoleRedirects } from '../../request/console/logging';
import { consoleSinkFor, type ConsoleEntry } from '../../store';
import { cookiesByHop } from '../../request/responseTypes';

describe('redaction', () => {
  it.each([
    ['authorization', true],
    ['Proxy-Authorization', true],
    ['Cookie', true],
    ['set-cookie', true],
    ['X-API-Key', true],
    ['x-amz-security-token', true],
    ['x-csrf-token', true],
    ['x-my-secret', true],
    ['x-refresh-token-id', true],
    ['x-monkey', true], // contains "key"
    ['api-key', false],
    ['content-type', false],
    ['token', false],
  ])('%s sensitive: %s', (name, sensitive) => {
    expect(isSensitiveHeader(name)).toBe(sensitive);
  });

  it.each([
    ['abc', 'mask', 'abc'],
    ['ab', 'mask', 'ab'],
    ['Bearer xyz', 'mask', 'Bea*******'],
    ['', 'mask', ''],
    ['abc', 'hash', '<hash:3772q3>'],
    ['', 'hash', ''],
  ])('%s in %s mode → %s', (value, mode, out) => {
    expect(redactValue(value, mode)).toBe(out);
  });

  it('hash is deterministic, 32-bit and at most 8 base-36 digits', () => {
    const long = 'x'.repeat(10_000);
    expect(djb2Base36(long)).toBe(djb2Base36(long));
    expect(djb2Base36(long).length).toBeLessThanOrEqual(8);
    expect(djb2Base36('abd')).not.toBe(djb2Base36('abc'));
  });

  it('redacts list values, keeps others, and does nothing when off', () => {
    const headers = { Authorization: 'Bearer token', 'set-cookie': ['a=1', 'session=abcdef'], Accept: '*/*' };
    expect(redactHeaders(headers, { redactSensitiveHeaders: true, redactMode: 'mask' })).toEqual({
      Authorization: 'Bea*********',
      'set-cookie': ['a=1', 'ses***********'],
      Accept: '*/*',
    });
    expect(redactHeaders(headers, { redactSensitiveHeaders: false })).toEqual(headers);
  });
});

describe('console body text', () => {
  it.each([
    [null, '<empty>'],
    [undefined, '<empty>'],
    ['short', 'short'],
    ['y'.repeat(2500), 'y'.repeat(2000) + '... (truncated)'],
    [{ a: 1 }, '{\n  "a": 1\n}'],
    [42, '42'],
    // Cut at the limit even inside a surrogate pair, as before; the copy keeps the lone half.
    ['a'.repeat(1999) + '😀' + 'z'.repeat(600), 'a'.repeat(1999) + '\ud83d' + '... (truncated)'],
    ['"quoted" \\ \n\t\u0000 é € ' + 'x'.repeat(2100), ('"quoted" \\ \n\t\u0000 é € ' + 'x'.repeat(2100)).slice(0, 2000) + '... (truncated)'],
  ])('%j', (body, text) => {
    expect(consoleBodyText(body)).toBe(text);
  });

  it.each(['', 'plain', '\ud800 lone \udfff halves', '\u0000\u001f"\\/', 'é € 😀'])('a copy of its own is the same text: %j', (text) => {
    expect(ownText(text)).toBe(text);
  });
});

describe('console entries of a send', () => {
  const run = (trace: boolean) => {
    const actions: { type: string; payload: any }[] = [];
    const log = createConsoleLogger(consoleSinkFor((a) => (actions.push(a as never), a)), { enableTraceLogging: trace, redactSensitiveHeaders: true, redactMode: 'mask' });
    log.requestLine('GET http://x/', { method: 'GET', url: 'http://x/', requestId: 't1' });
    log.traceEntry({ method: 'GET', url: 'http://x/', headers: { Cookie: 'session=1234' }, body: '', requestId: 't1' });
    const response = { status: 200, statusText: 'OK', time: 12, size: 10_241, headers: { 'set-cookie': 'k=secretvalue' }, body: 'z'.repeat(10_241) };
    log.responseLine(response, 't1');
    log.traceUpdate(response, 't1');
    return actions;
  };

  it('without trace: two INFO lines', () => {
    const actions = run(false);
    expect(actions.map((a) => [a.type, a.payload.level, a.payload.message])).toEqual([
      ['console/addLog', 'INFO', 'GET http://x/'],
      ['console/addLog', 'INFO', 'Response 200 in 12ms'],
    ]);
    expect(actions[0].payload.requestId).toBeUndefined();
    expect(actions[1].payload).toMatchObject({ requestId: 't1', statusCode: 200, statusText: 'OK', responseTime: 12 });
  });

  it('with trace: one TRACE entry, completed by an update, redacted, big bodies left out', () => {
    const actions = run(true);
    expect(actions.map((a) => a.type)).toEqual(['console/addLog', 'console/updateLog']);
    expect(actions[0].payload).toMatchObject({ level: 'TRACE', message: 'GET http://x/', requestHeaders: { Cookie: 'ses*********' } });
    expect(actions[0].payload.requestBody).toBeUndefined();
    expect(actions[1].payload.updates).toMatchObject({ statusCode: 200, bodySize: 10_241, responseHeaders: { 'set-cookie': 'k=s**********' } });
    expect(actions[1].payload.updates.responseBody).toBeUndefined();
  });

  it('keeps a body of exactly 10 KiB', () => {
    const actions: any[] = [];
    const log = createConsoleLogger(consoleSinkFor((a) => (actions.push(a), a)), { enableTraceLogging: true });
    log.traceUpdate({ status: 200, size: 10_240, body: 'b' }, 't');
    expect(actions[0].payload.updates.responseBody).toBe('b');
  });

  it('masks a query API key in the URL whatever the redaction setting', () => {
    const actions: any[] = [];
    const log = createConsoleLogger(consoleSinkFor((a) => (actions.push(a), a)), { redactSensitiveHeaders: false }, ['supersecret']);
    log.requestLine('GET http://x/?api_key=supersecret', { method: 'GET', url: 'http://x/?api_key=supersecret' });
    expect(actions[0].payload.message).toBe('GET http://x/?api_key=sup********');
  });
});

describe('console text form', () => {
  const response = {
    status: 200,
    redirectChain: [
      { statusCode: 301, redirectUrl: 'http://b/' },
      { statusCode: 302, redirectUrl: 'http://c/' },
    ],
    redirectHops: [
      { url: 'http://a/', statusCode: 301, headers: {} },
      { url: 'http://b/', statusCode: 302, headers: {} },
    ],
    redirectCookies: [{ url: 'http://b/', cookies: ['x=1', 'y=2'] }],
  };

  it('pairs hop cookies by URL and draws the arrows', () => {
    const redirects = consoleRedirects(response, cookiesByHop(response));
    expect(redirects).toEqual([
      { statusCode: 301, url: 'http://b/', cookieCount: 0 },
      { statusCode: 302, url: 'http://c/', cookieCount: 2 },
    ]);
    expect(redirectLines(redirects, 200)).toEqual(['301 --> http://b/', '302 ---> http://c/ (2 Cookies)', '200 -----> (final)']);
    expect(redirectLines([{ statusCode: 302, url: 'u', cookieCount: 1 }], undefined)).toEqual(['302 --> u (1 Cookie)']);
  });

  it('writes a trace entry with every section', () => {
    const entry: ConsoleEntry = {
      id: 'log-1',
      timestamp: '10:00:00.000',
      level: 'TRACE',
      message: 'GET https://h/',
      statusCode: 200,
      statusText: 'OK',
      responseTime: 5,
      network: {
        addresses: { local: { address: '127.0.0.1', port: 5000, family: 'IPv4' }, remote: { address: 'h', port: 443 } },
        tls: { protocol: 'TLSv1.3', cipher: { name: 'TLS_AES_128_GCM_SHA256', version: 'TLSv1/SSLv3' }, reused: false, authorized: true, peerCertificate: { subject: { commonName: 'h' } } },
      },
      requestHeaders: { a: '1' },
      requestBody: 'rb',
      responseHeaders: { b: '2' },
      responseBody: 'body',
    };
    expect(entryText(entry)).toBe(
      [
        '10:00:00.000 TRACE GET https://h/ — 200 OK in 5ms',
        '--- Network ---',
        'Local: 127.0.0.1:5000 IPv4',
        'Remote: h:443',
        'TLS: protocol=TLSv1.3 cipher=TLS_AES_128_GCM_SHA256 TLSv1/SSLv3 reused=no authorized=yes',
        'Cert: subjectCN=h issuerCN= validTo=',
        '--- Request Headers ---',
        'a: 1',
        '--- Body ---',
        'rb',
        '--- Response Headers ---',
        'b: 2',
        '--- Response Body ---',
        'body',
      ].join('\n'),
    );
    const info: ConsoleEntry = { id: 'l', timestamp: 't', level: 'INFO', message: 'm' };
    expect(consoleText([info, info])).toBe('t INFO m\n\nt INFO m');
  });
});
