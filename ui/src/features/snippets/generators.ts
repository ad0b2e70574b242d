// The eight code generators, in the order the dialog lists them.
import { formatJson, isJsonText } from '../../model/jsonTokens';
import {
  dartJson,
  dartSingle,
  javaDouble,
  jsonToPython,
  jsSingle,
  phpDouble,
  phpSingle,
  pyDouble,
  pyTripleSingle,
  shellMethod,
  shellWord,
} from './escape';
import { findHeader, snippetParts, type SnippetInput, type SnippetParts } from './inputs';

export interface Snippet {
  language: string;
  variant: string;
  code: string;
}

type Generator = { language: string; variant: string; generate: (p: SnippetParts) => string };

const JSON_TYPE = 'application/json';
const hasType = (h: Record<string, string>) => findHeader(h, 'content-type') !== undefined;
/** The headers with "Content-Type: application/json" added when there is a body and no content type. */
const withJsonType = (p: SnippetParts) => (p.body !== null && !hasType(p.headers) ? { ...p.headers, 'Content-Type': JSON_TYPE } : p.headers);
const hasAny = (h: Record<string, string>) => Object.keys(h).length > 0;

function curl(p: SnippetParts): string {
  const lines = [`curl --request ${shellMethod(p.method)} ${shellWord(p.url.href)}`];
  for (const [k, v] of Object.entries(p.headers)) lines.push(`--header ${shellWord(k + ': ' + v)}`);
  if (p.body !== null) {
    // A body starting with @ would make --data read a file.
    lines.push(`${p.body.startsWith('@') ? '--data-raw' : '--data'} ${shellWord(p.body)}`);
    if (!hasType(p.headers)) lines.push(`--header 'Content-Type: ${JSON_TYPE}'`);
  }
  return lines.join(' \\\n  ');
}

function fetchSnippet(p: SnippetParts): string {
  const options: Record<string, unknown> = { method: p.method };
  const headers = withJsonType(p);
  if (hasAny(headers)) options.headers = headers;
  let text = JSON.stringify(options, null, 2);
  // The body goes in last as the JSON string already made (the same text JSON.stringify would write).
  if (p.bodyJson !== null) text = text.slice(0, -2) + ',\n  "body": ' + p.bodyJson + '\n}';
  return `fetch('${jsSingle(p.url.href)}', ${text});`;
}

function axios(p: SnippetParts): string {
  const lines = ['import axios from \'axios\'', '', 'const options = {', `  method: '${jsSingle(p.method.toUpperCase())}',`, `  url: '${jsSingle(p.url.href)}',`];
  if (hasAny(p.headers)) lines.push(`  headers: ${JSON.stringify(p.headers, null, 2)},`);
  if (p.bodyJson !== null) lines.push(`  data: ${p.bodyJson},`);
  lines.push('}', '', 'axios.request(options).then(r => console.log(r.data)).catch(e => console.error(e))');
  return lines.join('\n');
}

function python(p: SnippetParts): string {
  let payload = '{}';
  if (p.body !== null) {
    const formatted = isJsonText(p.body) ? formatJson(p.body, 4) : null;
    // requests sends a str body as Latin-1; text beyond ASCII goes as its UTF-8 bytes.
    const text = `'''${pyTripleSingle(p.body)}'''` + (/[^\x00-\x7f]/.test(p.body) ? ".encode('utf-8')" : '');
    payload = formatted !== null ? `json.dumps(${jsonToPython(formatted)})` : text;
  }
  const lines = ['import requests', 'import json', '', `url = "${pyDouble(p.url.href)}"`, '', `payload = ${payload}`, '', `headers = ${JSON.stringify(p.headers, null, 4)}`, ''];
  if (p.body !== null && !hasType(p.headers)) lines.push(`headers['Content-Type'] = '${JSON_TYPE}'`, '');
  lines.push(`response = requests.request("${pyDouble(p.method)}", url, headers=headers, data=payload)`, '', 'print(response.text)');
  return lines.join('\n');
}

function nodeHttp(p: SnippetParts): string {
  const u = p.url;
  const https = u.protocol === 'https:';
  const port = u.port ? Number(u.port) : https ? 443 : 80;
  // The module matching the scheme, so an https URL works as written.
  const lines = [
    `const http = require('${https ? 'https' : 'http'}');`,
    '',
    'const options = {',
    `  hostname: '${jsSingle(u.hostname.replace(/^\[|\]$/g, ''))}',`,
    `  port: ${port},`,
    `  path: '${jsSingle(u.pathname + u.search)}',`,
    `  method: '${jsSingle(p.method)}',`,
    '};',
    '',
    'const req = http.request(options, (res) => {',
    "  let data = '';",
    "  res.on('data', (chunk) => { data += chunk; });",
    "  res.on('end', () => { console.log(data); });",
    '});',
    '',
  ];
  for (const [k, v] of Object.entries(p.headers)) lines.push(`  req.setHeader('${jsSingle(k)}', '${jsSingle(v)}');`);
  if (p.body !== null) lines.push(`req.write('${jsSingle(p.body)}');`);
  lines.push('req.end();');
  return lines.join('\n');
}

function php(p: SnippetParts): string {
  const lines = [
    '<?php',
    '$ch = curl_init();',
    `curl_setopt($ch, CURLOPT_URL, '${phpSingle(p.url.href)}');`,
    'curl_setopt($ch, CURLOPT_RETURNTRANSFER, true);',
    `curl_setopt($ch, CURLOPT_CUSTOMREQUEST, '${phpSingle(p.method)}');`,
  ];
  const headers = withJsonType(p);
  if (hasAny(headers)) {
    lines.push('curl_setopt($ch, CURLOPT_HTTPHEADER, array(');
    for (const [k, v] of Object.entries(headers)) lines.push(`  "${phpDouble(k + ': ' + v)}",`);
    lines.push('));');
  }
  if (p.body !== null) lines.push(`curl_setopt($ch, CURLOPT_POSTFIELDS, '${phpSingle(p.body)}');`);
  lines.push('', '$response = curl_exec($ch);', "if(curl_errno($ch)){ echo 'Error:' . curl_error($ch); }", 'curl_close($ch);', 'echo $response;', '?>');
  return lines.join('\n');
}

function java(p: SnippetParts): string {
  const lines = ['import okhttp3.*;', 'import java.io.IOException;', '', 'OkHttpClient client = new OkHttpClient();', ''];
  const method = p.method.toUpperCase();
  if (p.body !== null) {
    const type = findHeader(p.headers, 'content-type') ?? JSON_TYPE;
    lines.push(`RequestBody body = RequestBody.create(MediaType.parse("${javaDouble(type)}"), "${javaDouble(p.body)}");`);
  } else if (method === 'POST' || method === 'PUT' || method === 'PATCH') {
    // OkHttp refuses these methods without a body; an empty one sends what the request sends.
    lines.push('RequestBody body = RequestBody.create(null, new byte[0]);');
  } else {
    lines.push('RequestBody body = null;');
  }
  lines.push('', 'Request.Builder requestBuilder = new Request.Builder()', `  .url("${javaDouble(p.url.href)}")`);
  for (const [k, v] of Object.entries(p.headers)) lines.push(`  .addHeader("${javaDouble(k)}", "${javaDouble(v)}")`);
  lines.push(method === 'GET' ? '  .get();' : `  .method("${javaDouble(p.method)}", body);`);
  lines.push(
    'Request request = requestBuilder.build();',
    '',
    'try (Response response = client.newCall(request).execute()) {',
    '  System.out.println(response.body().string());',
    '} catch (IOException e) {',
    '  e.printStackTrace();',
    '}',
  );
  return lines.join('\n');
}

function dart(p: SnippetParts): string {
  const lines = ["import 'package:http/http.dart' as http;", '', 'void main() async {', `  final uri = Uri.parse('${dartSingle(p.url.href)}');`];
  const headers = p.body !== null && !hasType(p.headers) ? { ...p.headers, 'Content-Type': JSON_TYPE } : p.headers;
  if (p.bodyJson !== null) lines.push(`  final body = ${dartJson(p.bodyJson)};`);
  lines.push(hasAny(headers) ? `  final headers = ${dartJson(JSON.stringify(headers, null, 2))};` : '  final headers = <String, String>{};');
  const method = p.method.toUpperCase();
  if (method === 'GET') lines.push('  final res = await http.get(uri, headers: headers);');
  else if (method === 'POST') lines.push(`  final res = await http.post(uri, headers: headers${p.body !== null ? ', body: body' : ''});`);
  else {
    lines.push(`  final request = http.Request('${dartSingle(p.method)}', uri);`, '  request.headers.addAll(headers);');
    if (p.body !== null) lines.push('  request.body = body;');
    lines.push('  final streamed = await request.send();', '  final res = await http.Response.fromStream(streamed);', '  print(res.body);', '  return;');
  }
  lines.push('  print(res.body);', '}');
  return lines.join('\n');
}

export const GENERATORS: readonly Generator[] = [
  { language: 'Shell', variant: 'cURL', generate: curl },
  { language: 'JavaScript', variant: 'Fetch', generate: fetchSnippet },
  { language: 'JavaScript', variant: 'Axios', generate: axios },
  { language: 'Python', variant: 'Requests', generate: python },
  { language: 'Node', variant: 'HTTP', generate: nodeHttp },
  { language: 'PHP', variant: 'cURL', generate: php },
  { language: 'Java', variant: 'OkHTTP', generate: java },
  { language: 'Dart', variant: 'HTTP', generate: dart },
];

/**
 * The request in all eight languages; any failure gives [] and a console message. The request is
 * read and checked at once; each language's text is written when first read (the dialog shows one
 * at a time, and a megabyte body costs a pass per language).
 */
export function generateCodeSnippets(input: SnippetInput): Snippet[] {
  try {
    const parts = snippetParts(input);
    return GENERATORS.map((g) => {
      let code: string | undefined;
      return {
        language: g.language,
        variant: g.variant,
        get code() {
          if (code === undefined) {
            try {
              code = g.generate(parts);
            } catch (err) {
              console.error('Code generation failed', err);
              code = '';
            }
          }
          return code;
        },
      };
    });
  } catch (err) {
    console.error('Code generation failed', err);
    return [];
  }
}

/** The selector's value of a snippet: lower-case language, "-", variant. */
export const snippetValue = (s: { language: string; variant: string }) => `${s.language.toLowerCase()}-${s.variant}`;

/** The editor mode the dialog shows a language in. */
export const snippetEditorLanguage = (language: string): 'javascript' | 'text' =>
  ['JavaScript', 'Node', 'Python', 'Java'].includes(language) ? 'javascript' : 'text';
