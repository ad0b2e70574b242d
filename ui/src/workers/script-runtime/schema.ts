// JSON-schema checks of test scripts (ajv). Only the schema worker's bundle holds this module: most
// scripts never validate, and ajv is most of what a fresh worker would otherwise load.
import { loadChai } from 'virtual:lazy-chai';
import type Ajv from 'ajv';
import AjvClass from 'ajv';

let ajv: Ajv | null = null;
// Made on first use: compiled validators need code generation. Without the meta-schema, whose own
// compilation would cost a fresh worker far more than the user's schema; a schema ajv cannot
// compile still throws.
function validator(): Ajv {
  if (!ajv) ajv = new AjvClass({ allErrors: true, strict: false, logger: false, meta: false, validateSchema: false });
  return ajv;
}

export function schemaFailure(errors: { instancePath?: string; message?: string }[]): string {
  const lines = errors.map((e) => `${e.instancePath || '/'}: ${e.message || 'Validation error'}`);
  return ['JSON Schema validation failed:', ...lines].join('\n');
}

/** ajv with all errors collected; a failure throws chai's assertion error listing each one. */
export function checkJsonSchema(json: unknown, schema: object): void {
  const validate = validator().compile(schema);
  if (!validate(json)) throw new (loadChai().AssertionError)(schemaFailure(validate.errors ?? []));
}
