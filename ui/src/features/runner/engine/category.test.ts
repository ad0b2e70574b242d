import { describe, expect, it } from 'vitest';
import type { RunResponse } from '../types';
import { errorCategory } from './category';

const failed = (body: unknown, statusText = 'Error'): RunResponse => ({ status: 0, statusText, headers: {}, body, time: 0, size: 0 });
const engine = (url: string, cause?: string) => failed(cause ? { message: `error sending request for url (${url})`, cause } : { message: `error sending request for url (${url})` });

describe('error categories from the failures the engine and the page report', () => {
  it.each([
    ['refused port', engine('http://127.0.0.1:1/', "network: Failed to connect to 127.0.0.1 port 1 after 9 ms: Couldn't connect to server"), 'network'],
    ['unknown host', engine('http://x.invalid/', 'dns: Could not resolve host: x.invalid'), 'dns'],
    ['self-signed TLS', engine('https://localhost:8443/', 'ssl: SSL certificate problem: self-signed certificate'), 'ssl'],
    ['engine time-out', engine('http://127.0.0.1:9/slow', 'timeout: Operation timed out after 600 milliseconds with 0 bytes received'), 'timeout'],
    ['page time-out', failed({ message: 'Request timed out after 5000 ms' }, 'Timeout'), 'timeout'],
    // Host names never decide: libcurl's text and the URL both carry them.
    ['refused port on host dns-api.local', engine('http://dns-api.local:1/', "network: Failed to connect to dns-api.local port 1 after 0 ms: Couldn't connect to server"), 'network'],
    ['refused port on host tls.example.com', engine('https://tls.example.com/', "network: Failed to connect to tls.example.com port 443 after 3 ms: Couldn't connect to server"), 'network'],
    ['unknown host named like a certificate', engine('http://certificate-timeout.test/', 'dns: Could not resolve host: certificate-timeout.test'), 'dns'],
    ['no cause, URL with a telling host', engine('http://dns-api.local/'), 'none'],
    ['no cause, URL with a telling host, plain send error', engine('https://ssl.example.com/timeout'), 'none'],
    ['an unclassed cause adds its words', engine('http://h/', 'error: Received HTTP/0.9 when not allowed'), 'none'],
    ['older word rule: body text', failed('connect ECONNREFUSED 127.0.0.1:1'), 'network'],
    ['older word rule: getaddrinfo', failed('getaddrinfo ENOTFOUND api.test'), 'dns'],
    ['an absent body counts as empty', failed(undefined, 'Aborted by pre-request script'), 'none'],
  ])('%s', (_n, response, category) => expect(errorCategory(response)).toBe(category));

  it('answers with a status are judged by their tests', () => {
    const ok: RunResponse = { status: 500, statusText: 'Internal Server Error', headers: {}, body: 'timeout', time: 1, size: 7 };
    expect(errorCategory(ok)).toBe('none');
    expect(errorCategory(ok, { tests: [{ name: 't', passed: false, error: 'x' }], logs: [] })).toBe('assertion_failure');
    expect(errorCategory(ok, { tests: [{ name: 't', passed: false }], logs: [], scriptError: 'boom' })).toBe('script_error');
    expect(errorCategory(null, { tests: [{ name: 't', passed: true }], logs: [] })).toBe('none');
  });
});
