// The documentation browser of a GraphQL request: root, type and field pages with a breadcrumb.
import { Fragment, memo, useMemo, useState, type ReactNode } from 'react';
import {
  getNamedType,
  isEnumType,
  isInputObjectType,
  isInterfaceType,
  isObjectType,
  isUnionType,
  type GraphQLField,
  type GraphQLInputField,
  type GraphQLSchema,
  type GraphQLType,
} from 'graphql';
import { BookOpen, RefreshCw } from 'lucide-react';
import { Button } from '../../components/Button';
import { EmptyState } from '../../components/EmptyState';
import { VirtualList } from '../../components/VirtualList';
import { useEndpoint } from './useEndpoint';
import { useEndpointSchema } from './schemaStore';
import { refreshSchema } from './actions';
import { docsGroups, kindLabel, typeDescription } from './docsModel';
import { OPERATION_KINDS, rootType } from './explorerQuery';

type Page = { kind: 'root' } | { kind: 'type'; name: string } | { kind: 'field'; type: string; field: string };

const DOCS_FETCH_TEXTS = { noUrl: 'Enter a URL to fetch the schema', success: 'Schema loaded' };

function TypeRef({ type, go }: { type: GraphQLType; go: (p: Page) => void }) {
  const text = String(type);
  const name = getNamedType(type).name;
  const at = text.indexOf(name);
  return (
    <span className="gql-doc-typeref">
      {text.slice(0, at)}
      <button type="button" className="gql-doc-link gql-doc-type" onClick={() => go({ kind: 'type', name })}>
        {name}
      </button>
      {text.slice(at + name.length)}
    </span>
  );
}

function Description({ text }: { text: string | null | undefined }) {
  return text ? <p className="gql-doc-desc">{text}</p> : null;
}

function FieldLine({ field, owner, go }: { field: GraphQLField<unknown, unknown> | GraphQLInputField; owner: string; go: (p: Page) => void }) {
  const args = 'args' in field ? field.args : [];
  return (
    <li className="gql-doc-field">
      <button type="button" className="gql-doc-link" onClick={() => go({ kind: 'field', type: owner, field: field.name })}>
        {field.name}
      </button>
      {args.length > 0 && (
        <span className="gql-doc-args">
          (
          {args.map((a, i) => (
            <Fragment key={a.name}>
              {i > 0 && ', '}
              {a.name}: <TypeRef type={a.type} go={go} />
            </Fragment>
          ))}
          )
        </span>
      )}
      : <TypeRef type={field.type} go={go} />
      <Description text={field.description} />
    </li>
  );
}

type RootRow = { heading: string } | { name: string; page: Page; detail?: ReactNode };

function RootPage({ schema, go }: { schema: GraphQLSchema; go: (p: Page) => void }) {
  const rows = useMemo(() => {
    const out: RootRow[] = [];
    const titles = { query: 'Queries', mutation: 'Mutations', subscription: 'Subscriptions' } as const;
    for (const op of OPERATION_KINDS) {
      const root = rootType(schema, op);
      const fields = root ? Object.values(root.getFields()) : [];
      if (!root || fields.length === 0) continue;
      out.push({ heading: titles[op] });
      for (const f of fields) out.push({ name: f.name, page: { kind: 'field', type: root.name, field: f.name }, detail: String(f.type) });
    }
    const g = docsGroups(schema);
    const groups: [string, typeof g.objects][] = [
      ['Object Types', g.objects],
      ['Interfaces', g.interfaces],
      ['Unions', g.unions],
      ['Enums', g.enums],
      ['Input Types', g.inputs],
    ];
    for (const [heading, list] of groups) {
      if (list.length === 0) continue;
      out.push({ heading });
      for (const t of list) out.push({ name: t.name, page: { kind: 'type', name: t.name } });
    }
    return out;
  }, [schema]);
  return (
    <VirtualList
      className="gql-doc-root"
      ariaLabel="Schema types"
      count={rows.length}
      estimateSize={(i) => ('heading' in rows[i]! ? 30 : 22)}
      renderRow={(i) => {
        const r = rows[i]!;
        if ('heading' in r) return <h3 className="gql-doc-heading">{r.heading}</h3>;
        return (
          <div className="gql-doc-row">
            <button type="button" className="gql-doc-link" onClick={() => go(r.page)}>
              {r.name}
            </button>
            {r.detail && <span className="gql-doc-detail">{r.detail}</span>}
          </div>
        );
      }}
    />
  );
}

function TypePage({ schema, name, go }: { schema: GraphQLSchema; name: string; go: (p: Page) => void }) {
  const t = schema.getType(name);
  if (!t) return <p className="gql-doc-missing">Type not found: {name}</p>;
  const fields = isObjectType(t) || isInterfaceType(t) || isInputObjectType(t) ? Object.values(t.getFields()) : [];
  const interfaces = isObjectType(t) || isInterfaceType(t) ? t.getInterfaces() : [];
  const possible = isUnionType(t) ? t.getTypes() : isInterfaceType(t) ? schema.getPossibleTypes(t) : [];
  return (
    <article role="article" className="gql-doc-page" aria-label={`Type ${t.name}`}>
      <h2 className="gql-doc-title">{t.name}</h2>
      <p className="gql-doc-kind">{kindLabel(t)}</p>
      <Description text={typeDescription(t)} />
      {interfaces.length > 0 && (
        <section>
          <h3 className="gql-doc-heading">Implements</h3>
          <ul>
            {interfaces.map((i) => (
              <li key={i.name}>
                <button type="button" className="gql-doc-link" onClick={() => go({ kind: 'type', name: i.name })}>
                  {i.name}
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
      {fields.length > 0 && (
        <section>
          <h3 className="gql-doc-heading">Fields</h3>
          <ul>
            {fields.map((f) => (
              <FieldLine key={f.name} field={f} owner={t.name} go={go} />
            ))}
          </ul>
        </section>
      )}
      {possible.length > 0 && (
        <section>
          <h3 className="gql-doc-heading">Possible Types</h3>
          <ul>
            {possible.map((p) => (
              <li key={p.name}>
                <button type="button" className="gql-doc-link" onClick={() => go({ kind: 'type', name: p.name })}>
                  {p.name}
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
      {isEnumType(t) && (
        <section>
          <h3 className="gql-doc-heading">Values</h3>
          <ul>
            {t.getValues().map((v) => (
              <li key={v.name} className="gql-doc-field">
                <span className="gql-doc-value">{v.name}</span>
                {v.deprecationReason && <span className="gql-doc-detail"> (deprecated: {v.deprecationReason})</span>}
                <Description text={v.description} />
              </li>
            ))}
          </ul>
        </section>
      )}
    </article>
  );
}

function FieldPage({ schema, type, field, go }: { schema: GraphQLSchema; type: string; field: string; go: (p: Page) => void }) {
  const owner = schema.getType(type);
  if (!owner) return <p className="gql-doc-missing">Type not found: {type}</p>;
  const f = isObjectType(owner) || isInterfaceType(owner) || isInputObjectType(owner) ? owner.getFields()[field] : undefined;
  if (!f) return <p className="gql-doc-missing">Type not found: {`${type}.${field}`}</p>;
  const args = 'args' in f ? f.args : [];
  return (
    <article role="article" className="gql-doc-page" aria-label={`Field ${f.name}`}>
      <h2 className="gql-doc-title">{f.name}</h2>
      <Description text={f.description} />
      {args.length > 0 && (
        <section>
          <h3 className="gql-doc-heading">Arguments</h3>
          <ul>
            {args.map((a) => (
              <li key={a.name} className="gql-doc-field">
                <span className="gql-doc-arg">{a.name}</span>: <TypeRef type={a.type} go={go} />
                {a.defaultValue !== undefined && <span className="gql-doc-detail"> = {JSON.stringify(a.defaultValue)}</span>}
                <Description text={a.description} />
              </li>
            ))}
          </ul>
        </section>
      )}
      <section>
        <h3 className="gql-doc-heading">Type</h3>
        <TypeRef type={f.type} go={go} />
      </section>
    </article>
  );
}

export const DocsTab = memo(function DocsTab({ tabId }: { tabId: string }) {
  const { url } = useEndpoint(tabId);
  const { schema, status } = useEndpointSchema(url);
  const [trail, setTrail] = useState<Page[]>([{ kind: 'root' }]);
  const page = trail[trail.length - 1]!;
  const go = (p: Page) => setTrail((t) => [...t, p]);

  if (!schema) {
    return (
      <div className="gql-docs">
        <EmptyState
          icon={<BookOpen size={28} />}
          title="No schema loaded"
          actions={
            <Button size="sm" disabled={status.loading} onClick={() => void refreshSchema(tabId, DOCS_FETCH_TEXTS)}>
              {status.loading ? 'Fetching schema…' : 'Fetch Schema'}
            </Button>
          }
        >
          Fetch the schema to browse type documentation.
        </EmptyState>
      </div>
    );
  }
  const label = (p: Page) => (p.kind === 'root' ? 'Docs' : p.kind === 'type' ? p.name : p.field);
  return (
    <div className="gql-docs">
      <div className="gql-docs-bar">
        <nav aria-label="Breadcrumb" className="gql-breadcrumb">
          {trail.map((p, i) => (
            <Fragment key={i}>
              {i > 0 && <span className="gql-crumb-sep">/</span>}
              {i === trail.length - 1 ? (
                <span aria-current="page">{label(p)}</span>
              ) : (
                <button type="button" className="gql-doc-link" onClick={() => setTrail((t) => t.slice(0, i + 1))}>
                  {label(p)}
                </button>
              )}
            </Fragment>
          ))}
        </nav>
        <Button size="sm" variant="ghost" title="Refresh schema" icon={<RefreshCw size={13} />} disabled={status.loading} onClick={() => void refreshSchema(tabId, DOCS_FETCH_TEXTS)}>
          Refresh
        </Button>
      </div>
      <div className="gql-docs-body">
        {page.kind === 'root' && <RootPage schema={schema} go={go} />}
        {page.kind === 'type' && <TypePage schema={schema} name={page.name} go={go} />}
        {page.kind === 'field' && <FieldPage schema={schema} type={page.type} field={page.field} go={go} />}
      </div>
    </div>
  );
});
