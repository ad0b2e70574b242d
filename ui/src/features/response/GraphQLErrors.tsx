import { useState } from 'react';
import { ChevronDown, ChevronRight } from 'lucide-react';

export interface GraphQLError {
  message?: string;
  path?: (string | number)[];
  locations?: { line: number; column: number }[];
}

const SCAN_LIMIT = 50_000;

/** The `errors` of a GraphQL answer: an object body, or a (not too large) text body parsing to one. */
export function graphQLErrorsOf(body: unknown): GraphQLError[] {
  let value = body;
  if (typeof body === 'string') {
    if (body.length > SCAN_LIMIT || !/^\s*\{/.test(body)) return [];
    try {
      value = JSON.parse(body);
    } catch {
      return [];
    }
  }
  const errors = value && typeof value === 'object' ? (value as { errors?: unknown }).errors : undefined;
  return Array.isArray(errors) && errors.length > 0 ? (errors as GraphQLError[]) : [];
}

export function GraphQLErrors({ errors }: { errors: GraphQLError[] }) {
  const [open, setOpen] = useState(true);
  return (
    <div className="resp-gql-errors" role="alert">
      <button type="button" className="resp-gql-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        {open ? <ChevronDown size={13} /> : <ChevronRight size={13} />} GraphQL returned {errors.length} {errors.length === 1 ? 'error' : 'errors'}
      </button>
      {open && (
        <ul>
          {errors.map((e, i) => (
            <li key={i}>
              <div>{e.message}</div>
              {Array.isArray(e.path) && e.path.length > 0 && <div>Path: {e.path.join(' → ')}</div>}
              {e.locations?.[0] && (
                <div>
                  Location: line {e.locations[0].line}, col {e.locations[0].column}
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
