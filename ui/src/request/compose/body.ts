import type { Environment, Request, Variable } from '../../model/types';
import type { ResolveOptions } from '../variables/resolver';
import { compactJson } from '../../model/jsonTokens';
import { platformRandom, type Random } from '../variables/random';
import { contextFrom, hasHeader, isActiveRow, type ComposeContext } from './context';

export type WireBody = string | { type: 'base64'; data: string; contentType: string } | null;

const RAW_CONTENT_TYPES: Record<string, string> = {
  text: 'text/plain; charset=utf-8',
  json: 'application/json; charset=utf-8',
  html: 'text/html; charset=utf-8',
  xml: 'application/xml; charset=utf-8',
};

/** A form-data part name may not break out of its quotes or its header line. */
const partName = (key: string) => key.replace(/"/g, '%22').replace(/\r/g, '%0D').replace(/\n/g, '%0A');

export function formDataBoundary(random: Random = platformRandom): string {
  return '----pellanform' + random.fraction().toString(16).replace(/^0\./, '');
}

/** The wire body and the header map with the default Content-Type added. */
export function buildRequestBody(
  request: Request,
  headers: Record<string, string>,
  environment: Environment | ComposeContext | null | undefined,
  collectionVariables?: readonly Variable[] | null,
  options?: ResolveOptions,
): { wireBody: WireBody; headers: Record<string, string> } {
  const ctx = contextFrom(environment, collectionVariables, options);
  const out = { ...headers };
  const withType = (type: string) => {
    if (!hasHeader(out, 'content-type')) out['Content-Type'] = type;
  };
  const body = request.body;
  switch (body?.type) {
    case 'raw': {
      const text = ctx.resolve(body.content);
      withType(RAW_CONTENT_TYPES[body.subType] ?? RAW_CONTENT_TYPES.text);
      if (body.subType === 'json') return { wireBody: compactJson(text) ?? text, headers: out };
      return { wireBody: text, headers: out };
    }
    case 'form-data': {
      const boundary = formDataBoundary(ctx.options.random);
      const lines: string[] = [];
      for (const pair of body.pairs ?? []) {
        if (!isActiveRow(pair)) continue;
        lines.push('--' + boundary, `Content-Disposition: form-data; name="${partName(pair.key)}"`, '', ctx.resolve(pair.value));
      }
      lines.push('--' + boundary + '--');
      // The boundary must win over any user Content-Type, whatever its case.
      for (const k of Object.keys(out)) if (k.toLowerCase() === 'content-type') delete out[k];
      out['Content-Type'] = 'multipart/form-data; boundary=' + boundary;
      return { wireBody: lines.join('\r\n'), headers: out };
    }
    case 'x-www-form-urlencoded': {
      const params = new URLSearchParams();
      for (const pair of body.pairs ?? []) if (isActiveRow(pair)) params.append(pair.key, ctx.resolve(pair.value));
      withType('application/x-www-form-urlencoded');
      return { wireBody: params.toString(), headers: out };
    }
    case 'graphql': {
      const payload: Record<string, unknown> = { query: body.query ?? '' };
      const vars = ctx.resolve(body.variables ?? '');
      if (vars.trim() !== '') {
        try {
          const parsed: unknown = JSON.parse(vars);
          if (parsed && typeof parsed === 'object' && !Array.isArray(parsed) && Object.keys(parsed).length > 0) payload.variables = parsed;
        } catch {
          payload.variables = vars;
        }
      }
      if (body.operationName) payload.operationName = body.operationName;
      withType('application/json; charset=utf-8');
      return { wireBody: JSON.stringify(payload), headers: out };
    }
    case 'binary': {
      if (!body.dataBase64) return { wireBody: null, headers: out };
      withType('application/octet-stream');
      return { wireBody: { type: 'base64', data: body.dataBase64, contentType: 'application/octet-stream' }, headers: out };
    }
    default:
      return { wireBody: null, headers: out };
  }
}
