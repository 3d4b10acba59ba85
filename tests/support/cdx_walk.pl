#!/usr/bin/perl
# Walks one tag of a compound index as the Perl XBase module reads it, for
# the suites that check our indexes against an independent reader: one line
# per key in index order, the record number, a tab, and the key bytes in
# hexadecimal (XBase drops the trailing blanks of character keys and the
# trailing zero bytes of numeric keys).
# Usage: cdx_walk.pl FILE.cdx TAG char|numeric
use strict;
use warnings;
use XBase::Index;

my ($path, $tag, $type) = @ARGV;
die "usage: cdx_walk.pl FILE TAG TYPE\n" unless defined $type;
my $index = XBase::Index->new($path, 'tag' => $tag, 'type' => $type)
  or die XBase::Index->errstr . "\n";
$index->prepare_select or die XBase::Index->errstr . "\n";
while (my ($key, $record) = $index->fetch) {
  print "$record\t", unpack("H*", $key), "\n";
}
