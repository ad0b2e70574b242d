import { getIntrospectionQuery } from 'graphql';

/** The standard introspection query with type and field descriptions and nothing newer. */
export const INTROSPECTION_QUERY = getIntrospectionQuery({
  descriptions: true,
  specifiedByUrl: false,
  directiveIsRepeatable: false,
  schemaDescription: false,
  inputValueDeprecation: false,
});
