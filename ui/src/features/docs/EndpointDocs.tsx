import { memo } from 'react';
import type { Auth, KeyValue, Request } from '../../model/types';
import { MethodBadge } from '../../components/MethodBadge';
import { MarkdownView } from './MarkdownView';
import { AuthSection } from './AuthSection';
import { docsCurlExample } from './curlExample';

const active = (r: KeyValue) => r.enabled === true && (r.key ?? '') !== '';

function ParamTable({ title, rows, allRequired, typed }: { title: string; rows: KeyValue[]; allRequired?: boolean; typed?: boolean }) {
  if (!rows.length) return null;
  return (
    <div className="docs-block">
      <div className="docs-label">{title}</div>
      <table className="docs-table" aria-label={title}>
        <thead>
          <tr>
            <th>Name</th>
            <th>Value</th>
            <th>Description</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.id}>
              <td>
                <code className={r.deprecated ? 'docs-deprecated' : undefined}>{r.key}</code>
                {typed && r.type && <span className="docs-type">{r.type}</span>}
                {(allRequired || r.required) && (
                  <span className="docs-required" title="required">
                    required
                  </span>
                )}
              </td>
              <td>
                <code>{r.value}</code>
              </td>
              <td>{r.description}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Code({ title, text }: { title: string; text: string }) {
  return (
    <div className="docs-block">
      <div className="docs-label">{title}</div>
      <pre className="docs-code">
        <code>{text}</code>
      </pre>
    </div>
  );
}

function BodyDocs({ request }: { request: Request }) {
  const b = request.body;
  switch (b?.type) {
    case 'raw':
      return b.content ? <Code title={`Request Body (${b.subType})`} text={b.content} /> : null;
    case 'form-data':
    case 'x-www-form-urlencoded':
      return <ParamTable title={`Request Body (${b.type})`} rows={(b.pairs ?? []).filter(active)} />;
    case 'graphql':
      return (
        <>
          <Code title="GraphQL Query" text={b.query ?? ''} />
          {b.variables?.trim() ? <Code title="GraphQL Variables" text={b.variables} /> : null}
        </>
      );
    case 'binary':
      return (
        <div className="docs-block">
          <div className="docs-label">Request Body</div>
          <p>{b.fileName || 'Binary file'}</p>
        </div>
      );
    default:
      return null;
  }
}

function AuthDocs({ request, collectionAuth }: { request: Request; collectionAuth?: Auth }) {
  const type = request.auth?.type ?? 'none';
  if (type === 'none') return <p className="docs-note">This endpoint requires no authentication.</p>;
  if (type === 'inherit') {
    if (!collectionAuth || collectionAuth.type === 'none') return <p className="docs-note">No authentication configured.</p>;
    return <p className="docs-note">This endpoint uses the collection's authentication (see Authentication above).</p>;
  }
  return <AuthSection auth={request.auth!} />;
}

/** One request's documentation inside the collection docs. */
export const EndpointDocs = memo(function EndpointDocs({ request, collectionAuth, level = 3 }: { request: Request; collectionAuth?: Auth; level?: number }) {
  const Heading = `h${Math.min(6, level)}` as 'h3';
  const used = request.auth?.type === 'inherit' ? collectionAuth : request.auth;
  return (
    <article className="docs-endpoint" aria-label={request.name || 'Untitled request'}>
      <Heading className="docs-endpoint-title">
        <MethodBadge method={String(request.method || 'GET')} /> {request.name || 'Untitled request'}
      </Heading>
      {request.description?.trim() ? <MarkdownView text={request.description} /> : <p className="docs-muted">No description provided for this endpoint.</p>}
      <div className="docs-block">
        <div className="docs-label">Request URL</div>
        <pre className="docs-code">
          <code>{request.url}</code>
        </pre>
      </div>
      <ParamTable title="Path Parameters" rows={(request.pathParams ?? []).filter((r) => (r.key ?? '') !== '')} allRequired />
      <ParamTable title="Query Parameters" rows={(request.params ?? []).filter(active)} typed />
      <ParamTable title="Headers" rows={(request.headers ?? []).filter(active)} />
      <BodyDocs request={request} />
      <AuthDocs request={request} collectionAuth={collectionAuth} />
      <Code title="Example (cURL)" text={docsCurlExample(request, used)} />
    </article>
  );
});
