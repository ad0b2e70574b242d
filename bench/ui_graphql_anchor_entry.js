// graphql-js alone (no app code around it), the anchor of the GraphQL schema benchmark.
import { buildClientSchema } from 'graphql';

window.__bareBuildClientSchema = (text) => {
  const parsed = JSON.parse(text);
  return buildClientSchema(parsed.data);
};
