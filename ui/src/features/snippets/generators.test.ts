import { describe, expect, it, vi } from 'vitest';
import type { Body, KeyValue, Request } from '../../model/types';
import { generateCodeSnippets, snippetValue } from './generators';
import { jsonToPython } from './escape';

const kv = (key: string, value: string, enabled = true): KeyValue => ({ id: key, key, value, enabled });
const req = (fields: Partial<Request>): Request => ({ id: 'r', name: 'r', method: 'GET', url: 'https://api.test/items', params: [], headers: [], body: { type: 'none' }, ...fields });
const raw = (content: string, subType: 'json' | 'text' = 'json'): Body => ({ type: 'raw', subType, content });
const env = { id: 'e', name: 'e', variables: [{ id: '1', key: 'host', value: 'api.test', enabled: true }] };
const gen = (r: Partial<Request>, includesAutoHeader = false) =>
  Object.fromEntries(
    generateCodeSnippets({ request: req(r), env, includesAutoHeader, resolveOptions: { globalVariables: [] }, autoHeaderSettings: {} }).map((s) => [snippetValue(s), s.code]),
  );

describe('generateCodeSnippets', () => {
  it('lists the eight generators in order', () => {
    const list = generateCodeSnippets({ request: req({}), includesAutoHeader: false, resolveOptions: { globalVariables: [] } });
    expect(list.map((s) => `${s.language} - ${s.variant}`)).toEqual([
      'Shell - cURL',
      'JavaScript - Fetch',
      'JavaScript - Axios',
      'Python - Requests',
      'Node - HTTP',
      'PHP - cURL',
      'Java - OkHTTP',
      'Dart - HTTP',
    ]);
    expect(list.map(snippetValue)[0]).toBe('shell-cURL');
  });

  it('an empty URL fails as a whole: no snippets, one console message', () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(generateCodeSnippets({ request: req({ url: '' }), includesAutoHeader: false })).toEqual([]);
    expect(spy.mock.calls[0]?.[0]).toBe('Code generation failed');
    spy.mockRestore();
  });

  const post: Partial<Request> = {
    method: 'POST',
    url: '{{host}}/items',
    params: [kv('q', 'a b')],
    headers: [kv('X-Tag', 'one'), kv('Off', 'x', false)],
    auth: { type: 'bearer', bearer: { token: 'tok' } },
    body: raw('{"name":"it\'s"}'),
  };

  it.each<[string, Partial<Request>, string]>([
    ['shell-cURL', { body: raw("it's") }, "curl --request GET 'https://api.test/items' \\\n  --data 'it'\\''s' \\\n  --header 'Content-Type: application/json'"],
    [
      'shell-cURL',
      post,
      [
        "curl --request POST 'https://api.test/items?q=a+b'",
        "--header 'X-Tag: one'",
        "--header 'Authorization: Bearer tok'",
        "--data '{\"name\":\"it'\\''s\"}'",
        "--header 'Content-Type: application/json'",
      ].join(' \\\n  '),
    ],
    ['javascript-Fetch', {}, "fetch('https://api.test/items', {\n  \"method\": \"GET\"\n});"],
    [
      'javascript-Fetch',
      post,
      'fetch(\'https://api.test/items?q=a+b\', {\n  "method": "POST",\n  "headers": {\n    "X-Tag": "one",\n    "Authorization": "Bearer tok",\n    "Content-Type": "application/json"\n  },\n  "body": "{\\"name\\":\\"it\'s\\"}"\n});',
    ],
    [
      'javascript-Axios',
      { method: 'put', headers: [kv('A', '1')], body: raw('x', 'text') },
      "import axios from 'axios'\n\nconst options = {\n  method: 'PUT',\n  url: 'https://api.test/items',\n  headers: {\n  \"A\": \"1\"\n},\n  data: \"x\",\n}\n\naxios.request(options).then(r => console.log(r.data)).catch(e => console.error(e))",
    ],
    [
      'python-Requests',
      { method: 'POST', body: raw('{"a":true,"b":[null,1.50]}') },
      'import requests\nimport json\n\nurl = "https://api.test/items"\n\npayload = json.dumps({\n    "a": True,\n    "b": [\n        None,\n        1.50\n    ]\n})\n\nheaders = {}\n\nheaders[\'Content-Type\'] = \'application/json\'\n\nresponse = requests.request("POST", url, headers=headers, data=payload)\n\nprint(response.text)',
    ],
    [
      'python-Requests',
      { headers: [kv('Content-Type', 'text/plain')], body: raw("it's", 'text') },
      'import requests\nimport json\n\nurl = "https://api.test/items"\n\npayload = \'\'\'it\\\'s\'\'\'\n\nheaders = {\n    "Content-Type": "text/plain"\n}\n\nresponse = requests.request("GET", url, headers=headers, data=payload)\n\nprint(response.text)',
    ],
    [
      'node-HTTP',
      { url: 'http://localhost:8080/a?b=1', headers: [kv('A', "it's")], method: 'POST', body: raw("x'y", 'text') },
      [
        "const http = require('http');",
        '',
        'const options = {',
        "  hostname: 'localhost',",
        '  port: 8080,',
        "  path: '/a',",
        "  method: 'POST',",
        '};',
        '',
        'const req = http.request(options, (res) => {',
        "  let data = '';",
        "  res.on('data', (chunk) => { data += chunk; });",
        "  res.on('end', () => { console.log(data); });",
        '});',
        '',
        "  req.setHeader('A', 'it\\'s');",
        "req.write('x\\'y');",
        'req.end();',
      ].join('\n'),
    ],
    [
      'php-cURL',
      { method: 'POST', headers: [kv('A', '1')], body: raw("it's") },
      [
        '<?php',
        '$ch = curl_init();',
        "curl_setopt($ch, CURLOPT_URL, 'https://api.test/items');",
        'curl_setopt($ch, CURLOPT_RETURNTRANSFER, true);',
        "curl_setopt($ch, CURLOPT_CUSTOMREQUEST, 'POST');",
        'curl_setopt($ch, CURLOPT_HTTPHEADER, array(',
        '  "A: 1",',
        '  "Content-Type: application/json",',
        '));',
        "curl_setopt($ch, CURLOPT_POSTFIELDS, 'it\\'s');",
        '',
        '$response = curl_exec($ch);',
        "if(curl_errno($ch)){ echo 'Error:' . curl_error($ch); }",
        'curl_close($ch);',
        'echo $response;',
        '?>',
      ].join('\n'),
    ],
    [
      'java-OkHTTP',
      { method: 'POST', headers: [kv('content-type', 'text/csv')], body: raw('a,"b"\nc', 'text') },
      [
        'import okhttp3.*;',
        'import java.io.IOException;',
        '',
        'OkHttpClient client = new OkHttpClient();',
        '',
        'RequestBody body = RequestBody.create(MediaType.parse("text/csv"), "a,\\"b\\"\\nc");',
        '',
        'Request.Builder requestBuilder = new Request.Builder()',
        '  .url("https://api.test/items")',
        '  .addHeader("content-type", "text/csv")',
        '  .method("POST", body);',
        'Request request = requestBuilder.build();',
        '',
        'try (Response response = client.newCall(request).execute()) {',
        '  System.out.println(response.body().string());',
        '} catch (IOException e) {',
        '  e.printStackTrace();',
        '}',
      ].join('\n'),
    ],
    [
      'dart-HTTP',
      {},
      "import 'package:http/http.dart' as http;\n\nvoid main() async {\n  final uri = Uri.parse('https://api.test/items');\n  final headers = <String, String>{};\n  final res = await http.get(uri, headers: headers);\n  print(res.body);\n}",
    ],
    [
      'dart-HTTP',
      { method: 'POST', body: raw('{"p":"$x"}') },
      "import 'package:http/http.dart' as http;\n\nvoid main() async {\n  final uri = Uri.parse('https://api.test/items');\n  final body = \"{\\\"p\\\":\\\"\\$x\\\"}\";\n  final headers = {\n  \"Content-Type\": \"application/json\"\n};\n  final res = await http.post(uri, headers: headers, body: body);\n  print(res.body);\n}",
    ],
  ])('%s %#', (value, r, want) => {
    expect(gen(r)[value]).toBe(want);
  });

  it.each<[string, Partial<Request>, string, string]>([
    ['java GET without body', {}, 'java-OkHTTP', 'RequestBody body = null;\n\nRequest.Builder requestBuilder = new Request.Builder()\n  .url("https://api.test/items")\n  .get();'],
    ['java POST without body sends an empty one', { method: 'POST' }, 'java-OkHTTP', 'RequestBody body = RequestBody.create(null, new byte[0]);'],
    ['node https loads the https module on 443', {}, 'node-HTTP', "const http = require('https');\n\nconst options = {\n  hostname: 'api.test',\n  port: 443,"],
    ['dart other methods stream', { method: 'DELETE' }, 'dart-HTTP', "  final request = http.Request('DELETE', uri);\n  request.headers.addAll(headers);\n  final streamed = await request.send();"],
    ['curl quotes an odd method', { method: "GE T'" }, 'shell-cURL', "curl --request 'GE T'\\''' 'https://api.test/items'"],
    ['curl body starting with @ is not a file', { body: raw('@/etc/passwd', 'text') }, 'shell-cURL', "--data-raw '@/etc/passwd'"],
    ['php headers never interpolate', { headers: [kv('A', '$HOME "x" \\n')] }, 'php-cURL', '  "A: \\$HOME \\"x\\" \\\\n",'],
    ['python method in double quotes', { method: 'A"\\' }, 'python-Requests', 'requests.request("A\\"\\\\", url'],
    ['javascript url keeps a quote of the path inert', { url: "https://api.test/it's" }, 'javascript-Fetch', "fetch('https://api.test/it\\'s', {"],
    ['basic auth header', { auth: { type: 'basic', basic: { username: 'u', password: 'p' } } }, 'shell-cURL', "--header 'Authorization: Basic dTpw'"],
    ['api key in query', { auth: { type: 'apikey', apikey: { key: 'k', value: 'v', addTo: 'query' } } }, 'shell-cURL', "'https://api.test/items?k=v'"],
    ['body is taken as written, not resolved', { body: raw('{{host}}', 'text') }, 'shell-cURL', "--data '{{host}}'"],
  ])('%s', (_n, r, value, fragment) => {
    expect(gen(r)[value]).toContain(fragment);
  });

  it('automatic headers only when asked, after the user headers', () => {
    expect(gen({ headers: [kv('A', '1')] })['shell-cURL']).not.toContain('User-Agent');
    expect(gen({ headers: [kv('A', '1')] }, true)['shell-cURL']).toBe(
      "curl --request GET 'https://api.test/items' \\\n  --header 'A: 1' \\\n  --header 'User-Agent: PellanRestClient/1.0'",
    );
  });

  it('an OAuth 1.0 header is written without its signature', () => {
    const code = gen({ auth: { type: 'oauth1', oauth1: { consumerKey: 'ck', consumerSecret: 's', accessToken: 'at', tokenSecret: 't' } } })['shell-cURL'];
    expect(code).toMatch(/--header 'Authorization: OAuth oauth_consumer_key="ck", oauth_nonce="[0-9a-f]{32}", oauth_signature_method="HMAC-SHA1", oauth_timestamp="\d+", oauth_token="at", oauth_version="1.0"'$/);
  });
});

describe('jsonToPython', () => {
  it.each([
    ['{"a": true, "b": false, "c": null}', '{"a": True, "b": False, "c": None}'],
    ['["true", "n\\"ull", "a\\/b", 12345678901234567890]', '["true", "n\\"ull", "a/b", 12345678901234567890]'],
    ['{"a\\\\": null, "x": "\\/", "y": [false, "c\\/d\\\\/"], "z": true}', '{"a\\\\": None, "x": "/", "y": [False, "c/d\\\\/"], "z": True}'],
    ['no literals or slashes', 'no literals or slashes'],
  ])('%s', (json, want) => expect(jsonToPython(json)).toBe(want));
});
