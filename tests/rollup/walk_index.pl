#!/usr/bin/perl
# Walks one tag of a compound index with the Perl XBase module and prints
# the record number of each key, one a line, in index order.
# Usage: walk_index.pl FILE.cdx TAG char|numeric
use strict;
use warnings;
use XBase::Index;

my ($path, $tag, $type) = @ARGV;
die "usage: walk_index.pl FILE TAG TYPE\n" unless defined $type;
my $index = XBase::Index->new($path, 'tag' => $tag, 'type' => $type)
  or die XBase::Index->errstr . "\n";
$index->prepare_select or die XBase::Index->errstr . "\n";
while (my ($key, $record) = $index->fetch) {
  print "$record\n";
}
